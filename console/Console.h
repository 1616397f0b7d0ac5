// What every terminal command shares: reading a controller on every turn
// until a signal, the frames of a followed controller, and what is said on
// standard error (why nothing is measured, frames lost). The commands live
// in their rooms; app/Terminal dispatches to them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>

#include "input/DxInputManager.h"
#include "platform/dinput/input_wake.h"
#include "platform/dinput/native.h"
#include "platform/signals.h"

namespace console {

// Writes what is pending; a reader of the output that went away (a closed
// pipe) ends the command as a signal does, letting the controller go. Any
// other failure to write (a full disk) ends it too, said on standard error.
void Flush();
// The errno of the first write that failed for another reason than a
// closed pipe; 0 where none did. The command's status is then 1.
int WriteError();
// Whether the reader of the output went away (a closed pipe).
bool OutputGone();
// Waits, writing nothing, while a command holds something it must put back:
// until a signal, until the reader of the output goes away (as a signal
// would end it), or until `gone()` says the device went.
void HoldUntilEnd(const std::function<bool()>& gone);
// Between turns: waits, without waking, until something comes after `mark`
// (a frame, a device gone or come, a signal), or `timeoutMs` pass (-1: no
// time limit). The ring keeps every frame between looks.
void WaitForTurn(std::uint64_t mark, int timeoutMs);
// How long a turn that also looks at the keyboard or a clock waits at most.
constexpr int kLookMs = 100;
// How long a turn waits at most while its controller is not read (held
// elsewhere, grabbed, not come back yet): it is asked again that often.
constexpr int kRetryMs = 250;

// "there is no controller N"; the exit status 1.
int NoController(int index);
void SayWaiting(int index, std::size_t found);
// "12:03:04.120: " in local time, for what is said on standard error.
std::string Now();
// What a reader of the frames lost, said on standard error as it happens;
// the data mark it too.
void SayLost(std::uint64_t frames, const char* where);
void SayKernelDropped(const char* where);
// Whether the user pressed Enter on standard input since the last call;
// never waits. Once the input ends (a closed pipe, /dev/null), never again.
bool EnterPressed();
// A measurement cut by an unplug, said on standard error: with `seconds`
// above 0, they were up while the controller was away; else it went and
// came back in the middle. What came before it went is all that is
// measured, and the command ends with status 1.
void SayGoneAtTheEnd(int index, double seconds);
// While the controller is away: whether a command's --seconds, ending at
// `endsUs` (0: no end set), are up, said as SayGoneAtTheEnd says it.
bool SecondsUpWhileGone(int index, double seconds, std::int64_t endsUs);

// Why controller N cannot be read, said on standard error once each time it
// changes: measuring nothing must never look like measuring.
class TWaitNotice {
 public:
  explicit TWaitNotice(int index) : FIndex(index) {}
  // After each read; true while the controller is read.
  bool Update(TdxInputManager& manager, dinput::HRESULT read);

 private:
  enum class EState { Unknown, Reading, Held, Gone };
  EState Why(TdxInputManager& manager) const;
  void Say(const char* format) const;
  int FIndex;
  EState FState = EState::Unknown;
};

// Reads controller N on every turn until a signal, or until a turn that
// returns a bool says false (its command is done); a controller plugged in
// later may be the one watched for. Between turns it waits for what comes,
// at most `idleMs` (-1: only what comes), `kRetryMs` while the controller is
// not read.
template <class F>
void EveryTurn(TdxInputManager& manager, int index, F&& turn, int idleMs = -1) {
  dinput::DIJOYSTATE2 state{};
  while (!StopRequested()) {
    const std::uint64_t mark = dinput::InputMark();
    manager.AddArrivedControllers(index);
    const dinput::HRESULT read = manager.GetJoyState(index, state);
    if constexpr (std::is_same_v<decltype(turn(dinput::HRESULT{}, state)), bool>) {
      if (!turn(read, state)) return;
    } else {
      turn(read, state);
    }
    const int wait =
        dinput::FAILED(read) ? (idleMs < 0 ? kRetryMs : std::min(idleMs, kRetryMs)) : idleMs;
    WaitForTurn(mark, wait);
  }
}

// Every controller in one stream: each turn looks for arrivals and reads
// every held controller, until a signal. The turn returns how long to wait
// at most before the next (-1: only for what comes).
template <class F>
void EveryTurnAll(TdxInputManager& manager, F&& turn) {
  while (!StopRequested()) {
    const std::uint64_t mark = dinput::InputMark();
    manager.AddArrivedControllers();
    WaitForTurn(mark, turn());
  }
}

// The frames of the followed device, read from its ring as the reads fill it.
struct TFrameFollower {
  // From the first frame the device gave since it was opened, not from the
  // attach: a controller that lives a moment has made its reports by the
  // time the turn that reads it comes.
  bool FromOpening = false;
  dinput::INativeSource* Source = nullptr;
  dinput::TNativeInfo Native;
  dinput::TFrameCursor Cursor;
  // True the first time the device can be read.
  bool Attach(TdxInputManager& manager, int index, dinput::HRESULT read);
  template <class F>
  std::uint64_t Take(F&& take) {
    return Source ? Cursor.Take(Source->Frames(), take) : 0;
  }
};

}  // namespace console
