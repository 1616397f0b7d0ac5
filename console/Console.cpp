/*
 * Gives the terminal commands their shared output, waiting and notices. A failed flush asks for a
 * stop through the same request the waiting loops check, so a command ends by one path whatever
 * the cause. Notices go to standard error, which keeps them out of the data on standard output.
 * The write error, the Enter count and the notice's last state persist between calls, so repeated
 * calls from a command's loop report a change or a key press once.
 */
#include "console/Console.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/tick.h"

// The DirectInput-shaped layer's declarations keep their Windows names.
using namespace dinput;

namespace console {

namespace {
int gWriteError = 0;  // the first failed write's errno, but a closed pipe's
}  // namespace

void Flush() {
  // Cleared first so that the value read after a failure belongs to this flush; if it is still 0,
  // EIO stands in, because 0 would mean no error to WriteError.
  errno = 0;
  if (std::fflush(stdout) == 0) return;
  const int error = errno;
  // A reader that went (a closed pipe: `| head`) ends the command quietly;
  // any other failure (a full disk, /dev/full) is said, and is a failure.
  if (error != EPIPE && gWriteError == 0) {
    gWriteError = error ? error : EIO;
    std::fprintf(stderr, "Tamric axiscope: the output cannot be written: %s\n",
                 std::strerror(gWriteError));
  }
  // A closed pipe gets here too, but leaves WriteError at 0.
  RequestStop();
}

int WriteError() { return gWriteError; }

bool OutputGone() {
  // No events are asked for: poll reports POLLERR and POLLHUP regardless, and the zero timeout
  // makes it return at once.
  pollfd p{STDOUT_FILENO, 0, 0};
  return poll(&p, 1, 0) == 1 && (p.revents & (POLLERR | POLLHUP)) != 0;
}

void HoldUntilEnd(const std::function<bool()>& gone) {
  while (!StopRequested() && !OutputGone() && !gone()) {
    // 20 ms, so gone() is asked at most about 50 times a second. A signal can cut the sleep short,
    // and the loop then checks for a stop straight away.
    const timespec pause{0, 20000000};
    nanosleep(&pause, nullptr);
  }
}

void WaitForTurn(std::uint64_t mark, int timeoutMs) { dinput::WaitForInput(mark, timeoutMs); }

int NoController(int index) {
  std::fprintf(stderr, "Tamric axiscope: there is no controller %d (--list shows them).\n", index);
  return 1;
}

void SayWaiting(int index, std::size_t found) {
  std::fprintf(stderr,
               "Tamric axiscope: there is no controller %d: %zu found (--list shows them). "
               "Waiting for it.\n",
               index, found);
  std::fflush(stderr);
}

std::string Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  char buf[32];
  const std::size_t n = std::strftime(buf, sizeof(buf), "%H:%M:%S", &local);
  // Appended at n, after the eight characters of the time: 120345678 ns becomes ".120: ".
  std::snprintf(buf + n, sizeof(buf) - n, ".%03ld: ", ts.tv_nsec / 1000000);
  return buf;
}

void SayLost(std::uint64_t frames, const char* where) {
  std::fprintf(stderr, "Tamric axiscope: %s%llu frames lost %s (this program did not keep up).\n",
               Now().c_str(), static_cast<unsigned long long>(frames), where);
  std::fflush(stderr);
}

bool EnterPressed() {
  // Each Enter counts once, however many a read brings. An input that
  // ended is not asked again, unless another takes its place.
  static bool ended = false;
  static dev_t endedDev = 0;
  static ino_t endedIno = 0;
  static int pending = 0;
  struct stat now {};
  const bool known = fstat(STDIN_FILENO, &now) == 0;
  // Device and inode tell whether descriptor 0 is still the input that ended; a different pair
  // makes it worth asking again.
  if (ended && known && (now.st_dev != endedDev || now.st_ino != endedIno)) ended = false;
  pollfd in{STDIN_FILENO, POLLIN, 0};
  // Reading only after poll reports something keeps this from blocking on a quiet terminal.
  // POLLHUP is let in so that read can return 0 and mark the end.
  while (!ended && poll(&in, 1, 0) > 0 && (in.revents & (POLLIN | POLLHUP))) {
    char buf[256];
    const ssize_t n = read(STDIN_FILENO, buf, sizeof(buf));
    if (n <= 0) {
      ended = true;
      break;
    }
    pending += static_cast<int>(std::count(buf, buf + n, '\n'));
  }
  if (in.revents & (POLLERR | POLLNVAL)) ended = true;
  if (ended) {
    endedDev = known ? now.st_dev : 0;
    endedIno = known ? now.st_ino : 0;
  }
  // Presses counted before the input ended are still handed out, one per call: two newlines in one
  // read make this call and the next return true.
  if (pending == 0) return false;
  --pending;
  return true;
}

void SayGoneAtTheEnd(int index, double seconds) {
  if (seconds > 0)
    std::fprintf(stderr,
                 "Tamric axiscope: %scontroller %d was unplugged when the %g s asked for were "
                 "up: only what came before it went is measured.\n",
                 Now().c_str(), index, seconds);
  else
    std::fprintf(stderr,
                 "Tamric axiscope: %scontroller %d was unplugged in the middle: only what came "
                 "before it went is measured.\n",
                 Now().c_str(), index);
  std::fflush(stderr);
}

bool SecondsUpWhileGone(int index, double seconds, std::int64_t endsUs) {
  // endsUs is on the monotonic clock, so setting the wall clock does not move the end. The notice
  // is repeated on each call past the end, so a caller should stop at the first true.
  if (endsUs <= 0 || MonotonicUs() < endsUs) return false;
  SayGoneAtTheEnd(index, seconds);
  return true;
}

void SayKernelDropped(const char* where) {
  std::fprintf(stderr,
               "Tamric axiscope: %sthe kernel dropped events (its buffer for this reader "
               "overflowed) %s.\n",
               Now().c_str(), where);
  std::fflush(stderr);
}

bool TWaitNotice::Update(TdxInputManager& manager, HRESULT read) {
  const EState now = SUCCEEDED(read) ? EState::Reading : Why(manager);
  if (now == FState) return now == EState::Reading;
  // The first successful read is silent, and so is a controller absent from the start; one held
  // elsewhere is announced even the first time.
  if (now == EState::Reading && FState != EState::Unknown)
    Say("controller %d is read again.");
  else if (now == EState::Held)
    Say("controller %d is held by another copy of this program (or grabbed by another "
        "program); waiting for it to let go.");
  else if (now == EState::Gone && FState != EState::Unknown)
    Say("controller %d is gone (unplugged); waiting for it to come back.");
  FState = now;
  return now == EState::Reading;
}

TWaitNotice::EState TWaitNotice::Why(TdxInputManager& manager) const {
  IDirectInputDevice8A* device = manager.Joystick(FIndex);
  if (!device) return EState::Gone;
  // Acquire serves as the question, because its result tells a device held with priority elsewhere
  // from one that is gone. It is a real attempt: where it succeeds, Update returns true although
  // the read had failed.
  const HRESULT r = device->Acquire();
  if (r == DIERR_OTHERAPPHASPRIO) return EState::Held;
  return SUCCEEDED(r) ? EState::Reading : EState::Gone;
}

void TWaitNotice::Say(const char* format) const {
  std::fputs(("Tamric axiscope: " + Now()).c_str(), stderr);
  // The format must hold exactly one %d, filled with the index.
  std::fprintf(stderr, format, FIndex);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

bool TFrameFollower::Attach(TdxInputManager& manager, int index, HRESULT read) {
  // Once attached this returns false, so a caller can do its one-time setup on true. A failed
  // attempt leaves Source null and the next call tries again.
  if (Source || FAILED(read)) return false;
  Source = dinput::NativeSourceOf(manager.Joystick(index));
  if (!Source) return false;
  Native = Source->NativeInfo();
  if (FromOpening)
    Cursor.StartAtOldest(Source->Frames());
  else
    Cursor.StartAt(Source->Frames());
  return true;
}

}  // namespace console
