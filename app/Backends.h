// The backends of the DirectInput layer the program uses: real controllers
// first, then (with --demo) the simulated demo controller, then (with
// --replay) the recordings.
#pragma once

#include <memory>

namespace dinput {
class TBackend;
}

// `replay`: the recordings of --replay, after the demo; null without.
void RegisterBackends(bool demo, std::shared_ptr<dinput::TBackend> replay = nullptr);
