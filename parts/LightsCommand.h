// --lights N [LIGHT=VALUE ...] [--keep]: controller N's lights (player
// lamps, a colour lightbar) listed, or set until interrupted and then put
// back as they were; --keep leaves them.
#pragma once

#include <string>
#include <vector>

#include "console/Command.h"
#include "input/DxInputManager.h"
#include "platform/dinput/parts.h"

namespace parts {

int RunLights(TdxInputManager& manager, int index, const std::vector<std::string>& args, bool keep);

// One LIGHT=VALUE word read against the pad's lights: the light's full
// name, or its end after a colon ("player-1", "rgb:indicator"); VALUE a
// brightness, or R,G,B for a multicolour light (at full brightness). ""
// when it reads, otherwise why not.
std::string ReadLightWord(const std::vector<dinput::TLight>& leds, const std::string& word,
                          std::string& name, int& brightness, std::vector<int>& intensities);

const console::TCommand& LightsCommand();

}  // namespace parts
