/*
 * Simulates a pad's extra nodes over local socket pairs: opening a part hands the caller one end
 * as a stream, and the controller keeps the other as a writer. SendPart updates the role's values,
 * contacts and keys, then sends the events to the writers, and a stream's queries read that same
 * state under one mutex. A part with a generator gets a thread when it is first opened; the thread
 * reports through SendPart and is stopped with the last stream. Lights and wheel settings bypass
 * the sockets: they are changed in the controller, with the earlier list kept for putting back.
 */
#include "platform/dinput/sim/sim_parts.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace dinput {

// What the simulated parts hold while they are read: each role's readers
// (the writing ends of their sockets), its values and contacts now, and the
// thread of a part that reports by itself.
struct TSimPartsLive {
  struct TRole {
    // Owned here: SendPart closes one whose reader has gone, Unplug and the controller's
    // destructor close the rest.
    std::vector<int> Writers;
    std::map<unsigned, std::int32_t> Values;
    std::map<unsigned, std::vector<std::int32_t>> SlotValues;  // by multitouch code
    // The slot last selected; it carries over from one SendPart call to the next.
    int Slot = 0;
    std::set<unsigned> Keys;
    std::thread Generator;
    // Set while a generator runs. The thread shares the flag, so resetting this pointer doesn't
    // take it away from the thread.
    std::shared_ptr<std::atomic<bool>> Stop;
  };
  // Guards Roles. A generator must not be joined with this held, since its SendPart takes it too.
  mutable std::mutex Mutex;
  std::map<EPartRole, TRole> Roles;
};

namespace {

bool IsSlotCode(unsigned code) { return code > ABS_MT_SLOT && code <= ABS_MT_TOOL_Y; }

// The first part of a role wins. The pointer goes into Parts, so it doesn't survive a change of
// that list.
const TSimPart* PartOf(const TSimController& c, EPartRole role) {
  for (const TSimPart& p : c.Parts)
    if (p.Role == role) return &p;
  return nullptr;
}

std::int64_t NowUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// A reader of a simulated part: one end of a socket pair the controller
// writes reports into, one report a packet.
class TSimPartStream final : public TFdPartStream {
 public:
  TSimPartStream(int fd, std::shared_ptr<TSimController> c, EPartRole role)
      : TFdPartStream(fd), FC(std::move(c)), FRole(role) {}
  ~TSimPartStream() override;

  // The range and resolution come from the part's declaration; the value does too, until SendPart
  // has stored a newer one.
  bool Axis(unsigned code, input_absinfo& out) override {
    const TSimPart* part = PartOf(*FC, FRole);
    if (!part) return false;
    const auto it = part->Axes.find(code);
    if (it == part->Axes.end()) return false;
    out = it->second;
    TSimPartsLive& live = FC->Live();
    std::lock_guard lock(live.Mutex);
    const TSimPartsLive::TRole& r = live.Roles[FRole];
    if (code == ABS_MT_SLOT) out.value = r.Slot;
    if (const auto v = r.Values.find(code); v != r.Values.end()) out.value = v->second;
    return true;
  }
  // Slots nothing was sent for still count as read: they give -1 for the tracking id, meaning no
  // contact, and 0 for other codes.
  bool SlotValues(unsigned code, std::int32_t* values, int count) override {
    const TSimPart* part = PartOf(*FC, FRole);
    if (!part || part->Slots == 0) return false;
    TSimPartsLive& live = FC->Live();
    std::lock_guard lock(live.Mutex);
    const auto& slots = live.Roles[FRole].SlotValues;
    for (int s = 0; s < count; ++s) {
      const auto it = slots.find(code);
      const bool known = it != slots.end() && s < static_cast<int>(it->second.size());
      values[s] =
          known ? it->second[static_cast<std::size_t>(s)] : (code == ABS_MT_TRACKING_ID ? -1 : 0);
    }
    return true;
  }
  bool KeyDown(unsigned code) override {
    TSimPartsLive& live = FC->Live();
    std::lock_guard lock(live.Mutex);
    return live.Roles[FRole].Keys.count(code) > 0;
  }

 private:
  std::shared_ptr<TSimController> FC;
  EPartRole FRole;
};

TSimPartStream::~TSimPartStream() {
  // The reading end goes first: the controller drops a writer whose reader
  // is gone; the part's own reports stop with its last reader.
  TSimPartsLive& live = FC->Live();
  close(FFd);
  FFd = -1;
  std::thread generator;
  {
    std::lock_guard lock(live.Mutex);
    TSimPartsLive::TRole& r = live.Roles[FRole];
    // This stream's own writer is still listed, so a size of 1 means it is the last reader; after
    // Unplug the list is empty.
    if (r.Stop && r.Writers.size() <= 1) {
      r.Stop->store(true);
      // Moved out so that the join happens after the lock is released; joining under it would
      // deadlock with a generator waiting in SendPart.
      generator = std::move(r.Generator);
      r.Stop.reset();
    }
  }
  if (generator.joinable()) generator.join();
  FC->SendPart(FRole, {});  // drops the writer whose reader went
}

// Whether a writer's reader has closed its end.
bool ReaderGone(int writer) {
  // No events need asking for, as poll reports hang-up and error regardless; the timeout of 0
  // keeps it from waiting.
  pollfd p{writer, 0, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR));
}

template <class TItem>
TResult SetIn(std::vector<TItem>& now, std::vector<TItem>& before, const std::string& name,
              TItem value) {
  const auto it =
      std::find_if(now.begin(), now.end(), [&](const TItem& i) { return i.Name == name; });
  if (it == now.end()) return Refused(EINVAL, "no " + name);
  // Only the first change saves the list, and before the item is overwritten, so later changes
  // can't replace the original values.
  if (before.empty()) before = now;
  *it = std::move(value);
  return Done();
}

}  // namespace

TSimController::TSimController() : FLive(std::make_unique<TSimPartsLive>()) {}

// Streams share ownership of the controller, so none is left here. The threads are joined without
// the mutex, which they may be waiting for, and before the members they use are destroyed.
TSimController::~TSimController() {
  for (auto& [role, r] : FLive->Roles) {
    if (r.Stop) r.Stop->store(true);
    if (r.Generator.joinable()) r.Generator.join();
    for (int fd : r.Writers) close(fd);
  }
}

void TSimController::Unplug() {
  // Cleared before the writers close, so a reader that sees its node end and reopens it gets
  // ENODEV until Replug.
  FPlugged = false;
  std::lock_guard lock(FLive->Mutex);
  for (auto& [role, r] : FLive->Roles) {
    for (int fd : r.Writers) close(fd);  // the readers see the end of their node
    r.Writers.clear();
  }
}

// Counts writers, so a closed reader is included until a SendPart drops it, which the stream's
// destructor sees to.
int TSimController::PartReaders(EPartRole role) const {
  std::lock_guard lock(FLive->Mutex);
  const auto it = FLive->Roles.find(role);
  return it == FLive->Roles.end() ? 0 : static_cast<int>(it->second.Writers.size());
}

// State is updated before the packet goes out, so a reader that queries after receiving a report
// never sees values older than it.
void TSimController::SendPart(EPartRole role, const std::vector<input_event>& events) {
  std::lock_guard lock(FLive->Mutex);
  TSimPartsLive::TRole& r = FLive->Roles[role];
  const TSimPart* part = PartOf(*this, role);
  for (const input_event& ev : events) {
    if (ev.type == EV_KEY) ev.value ? void(r.Keys.insert(ev.code)) : void(r.Keys.erase(ev.code));
    if (ev.type != EV_ABS) continue;
    // With two slots, slot 1 followed by tracking id 7 turns the stored ids from {-1, -1} into
    // {-1, 7}.
    if (ev.code == ABS_MT_SLOT) {
      r.Slot = ev.value;
    } else if (IsSlotCode(ev.code) && part && r.Slot >= 0 && r.Slot < part->Slots) {
      auto& slots = r.SlotValues[ev.code];
      if (slots.size() < static_cast<std::size_t>(part->Slots))
        slots.resize(static_cast<std::size_t>(part->Slots), ev.code == ABS_MT_TRACKING_ID ? -1 : 0);
      slots[static_cast<std::size_t>(r.Slot)] = ev.value;
    } else {
      r.Values[ev.code] = ev.value;
    }
  }
  // One packet a report, as a node gives a reader whole reports (a reader
  // too slow to take them loses them, as a node's does); a reader that has
  // gone is dropped.
  for (auto it = r.Writers.begin(); it != r.Writers.end();) {
    // An empty call only probes, because a zero-length packet would look like end of file to the
    // reader. Otherwise MSG_NOSIGNAL turns a closed peer into EPIPE instead of a signal, and a
    // full buffer fails with another code, so that writer stays.
    const bool gone = events.empty() ? ReaderGone(*it)
                                     : send(*it, events.data(), events.size() * sizeof(input_event),
                                            MSG_NOSIGNAL | MSG_DONTWAIT) < 0 &&
                                           errno == EPIPE;
    if (gone) {
      close(*it);
      it = r.Writers.erase(it);
    } else {
      ++it;
    }
  }
}

TSimParts::~TSimParts() = default;

std::vector<TPartNode> TSimParts::PartNodes() {
  std::vector<TPartNode> nodes;
  for (const TSimPart& p : FC->Parts) nodes.push_back({"(simulated)", p.Name, p.Role});
  return nodes;
}

std::unique_ptr<IPartStream> TSimParts::OpenPart(EPartRole role, TResult& result) {
  const TSimPart* part = PartOf(*FC, role);
  if (!part) {
    result = SystemRefused(ENOENT);
    return nullptr;
  }
  if (!FC->Plugged()) {
    result = SystemRefused(ENODEV);
    return nullptr;
  }
  int ends[2];
  // SOCK_SEQPACKET keeps packet boundaries, so two reports never run together in one read.
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
    result = SystemRefused(errno);
    return nullptr;
  }
  auto stream = std::make_unique<TSimPartStream>(ends[0], FC, role);
  if (fcntl(ends[0], F_SETFL, O_NONBLOCK) != 0) {
    result = SystemRefused(errno);
    // The stream already owns ends[0]; this end isn't among the writers yet, so nothing else would
    // close it.
    close(ends[1]);
    return nullptr;
  }
  TSimPartsLive& live = FC->Live();
  std::lock_guard lock(live.Mutex);
  TSimPartsLive::TRole& r = live.Roles[role];
  r.Writers.push_back(ends[1]);
  // Later readers join the running generator and its clock instead of starting a second one.
  if (part->Generator && part->Hz > 0 && !r.Stop) {
    r.Stop = std::make_shared<std::atomic<bool>>(false);
    // The controller is captured as a raw pointer so the thread doesn't keep it alive; the
    // destructors join the thread first.
    StartThread(r.Generator, [c = FC.get(), role, generator = part->Generator, hz = part->Hz,
                              stop = r.Stop] {
      const std::int64_t start = NowUs();
      const auto period = std::chrono::microseconds(static_cast<std::int64_t>(1e6 / hz));
      auto next = std::chrono::steady_clock::now();
      std::vector<input_event> report;
      while (!stop->load()) {
        // Counted from the previous deadline rather than from now, so late wake-ups don't add up
        // to a slower rate.
        next += period;
        std::this_thread::sleep_until(next);
        report.clear();
        const std::int64_t now = NowUs();
        generator((now - start) / 1e6, report);
        // The events of one report share one stamp: 2500000 µs becomes 2 s and 500000 µs.
        for (input_event& ev : report) {
          ev.input_event_sec = now / 1000000;
          ev.input_event_usec = now % 1000000;
        }
        c->SendPart(role, report);
      }
    });
  }
  result = Done();
  return stream;
}

TResult TSimParts::SetLight(const std::string& name, int brightness,
                            const std::vector<int>& intensities) {
  const auto it = std::find_if(FC->Lights.begin(), FC->Lights.end(),
                               [&](const TLight& l) { return l.Name == name; });
  if (it == FC->Lights.end()) return Refused(EINVAL, "the pad has no light " + name);
  if (std::string why = LightValueRefused(*it, brightness, intensities); !why.empty())
    return Refused(EINVAL, why);
  // Edited as a copy, so the list is still unchanged when SetIn saves it; empty intensities leave
  // the present ones.
  TLight lit = *it;
  lit.Brightness = brightness;
  if (!intensities.empty()) lit.Intensities = intensities;
  return SetIn(FC->Lights, FLightsBefore, name, lit);
}

bool TSimParts::PutBackLights() {
  // Restores the whole list and empties the saved copy, so a second call does nothing and the next
  // change saves afresh.
  if (!FLightsBefore.empty()) FC->Lights = std::exchange(FLightsBefore, {});
  return true;
}

TResult TSimParts::SetWheelSetting(const std::string& name, int value) {
  const auto it = std::find_if(FC->WheelSettings.begin(), FC->WheelSettings.end(),
                               [&](const TWheelSetting& s) { return s.Name == name; });
  if (it == FC->WheelSettings.end()) return Refused(EINVAL, "the wheel has no setting " + name);
  // Both limits are allowed values.
  if (value < it->Min || value > it->Max)
    return Refused(EINVAL, name + " is a number from " + std::to_string(it->Min) + " to " +
                               std::to_string(it->Max));
  TWheelSetting set = *it;
  set.Value = std::to_string(value);
  return SetIn(FC->WheelSettings, FWheelBefore, name, set);
}

bool TSimParts::PutBackWheelSettings() {
  if (!FWheelBefore.empty()) FC->WheelSettings = std::exchange(FWheelBefore, {});
  return true;
}

}  // namespace dinput
