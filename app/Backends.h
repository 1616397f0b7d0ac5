// The backends of the DirectInput layer the program uses, in the order of
// the list: (with --replay) the recordings first, then the real controllers,
// then (with --demo) the simulated demo stick and the demo pad.
#pragma once

#include <memory>

namespace dinput {
class TBackend;
}

// `replay`: the recordings of --replay, after the demo; null without.
void RegisterBackends(bool demo, std::shared_ptr<dinput::TBackend> replay = nullptr);
