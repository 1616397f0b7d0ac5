// One evdev game controller as a DirectInput device: acquired under an
// advisory lock, drained by the reader thread (a read is a copy of what it
// read), found again after a replug.
#pragma once

#include <memory>

#include "platform/dinput/backend.h"
#include "platform/dinput/evdev/context.h"

namespace dinput::evdev {

IDirectInputDevice8A* NewDevice(std::shared_ptr<TContext> context, TNodeInfo node);

}  // namespace dinput::evdev
