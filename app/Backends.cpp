#include "app/Backends.h"

#include <memory>

#include "platform/dinput/backend.h"
#include "platform/dinput/evdev/backend.h"
#include "platform/dinput/sim/sim_backend.h"

void RegisterBackends(bool demo, std::shared_ptr<dinput::TBackend> replay) {
  // Recordings first: the file the user named is controller 0 (and on),
  // whatever is plugged in.
  if (replay) dinput::RegisterBackend(std::move(replay));
  dinput::RegisterBackend(std::make_shared<dinput::TEvdevBackend>());
  if (demo) {
    auto sim = std::make_shared<dinput::TSimBackend>();
    dinput::AddDemoController(*sim);  // controller 0 where nothing else is plugged in
    dinput::AddDemoPad(*sim);         // a pad with every part: lights, battery, motion, touch
    dinput::RegisterBackend(sim);
  }
}
