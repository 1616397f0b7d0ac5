// A part of the details window (force feedback, tune, recording, the
// diagnosis, the pad's parts), driven the one way the window drives every
// part: it follows a controller, is refreshed while the window shows, and
// lets go when the window hides.
#pragma once

#include "platform/dinput/native.h"

class TCoverageModel;

// The controller the details window follows, as each part gets it.
struct TFollowedController {
  dinput::IDirectInputDevice8A* Device = nullptr;  // null: none followed
  dinput::TNativeInfo Info;                        // asked of it afresh at each refresh
  const TCoverageModel* Measured = nullptr;        // what was measured of it since Reset
};

class IDetailsPart {
 public:
  virtual ~IDetailsPart() = default;
  // Follows a controller (a null device: none); what the part started on
  // the one before stops. Following the controller it follows already
  // changes nothing, unless it let go meanwhile.
  virtual void Follow(const TFollowedController& controller) = 0;
  // About ten times a second while the window shows.
  virtual void Refresh(const TFollowedController& controller) = 0;
  // The window hides: nothing the part started keeps playing or recording,
  // what it changed is put back unless kept, the nodes it opened are let go.
  virtual void LetGo() = 0;
};
