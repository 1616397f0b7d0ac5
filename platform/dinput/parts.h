// Every part of a controller beside its controls, asked of the device the
// way a driver table names its optional entries: the pad's other nodes (its
// motion sensors and touchpad, opened as streams of their own), its lights,
// its battery, a wheel driver's own settings, and whether it is a kernel
// node at all. Each is an ability a backend fills or leaves null; a feature
// never learns which backend it has.
//
// Lights and a wheel's settings are shared by every program: what a device
// changes through these it puts back when asked (and, for a kernel device,
// after a holder that was killed), unless the user keeps them.
#pragma once

#include <linux/input.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dinput/result.h"

namespace dinput {

// What a device is: a kernel event node one can diagnose, record, and keep
// a tune for in udev's hwdb (a simulated controller or a recording is not).
class IKernelNode {
 public:
  virtual ~IKernelNode() = default;
  virtual std::string NodePath() const = 0;  // "/dev/input/event5"
};

enum class EPartRole { Motion, Touchpad, Other };

// A node of the pad's besides its controller node.
struct TPartNode {
  std::string Node;  // where it is read ("/dev/input/event7"), as the backend names it
  std::string Name;  // the device's own name for it (not made printable)
  EPartRole Role = EPartRole::Other;
};

struct TBattery {
  std::string Name;             // "ps-controller-battery-00:11:22:33:44:55"
  std::optional<int> Capacity;  // percent, where the driver says it
  std::string Level;            // capacity_level ("Normal", "Low") where that is all there is
  std::string Status;           // "Charging", "Discharging", "Full", "Not charging", "Unknown"
};

struct TLight {
  std::string Name;  // "input7:rgb:indicator", "input7:white:player-1"
  int Brightness = 0, MaxBrightness = 0;
  // A multicolour light: its colours ("red green blue") and their intensities.
  std::vector<std::string> Colours;
  std::vector<int> Intensities;
  bool Writable = false;  // by this user
};

struct TWheelSetting {
  std::string Name;   // "range", "combine_pedals", "autocenter"
  std::string Value;  // as the driver reads it
  int Min = 0, Max = 0;
  const char* Unit = "";
  bool Writable = false;  // by this user
};

// An opened part (the motion sensors, the touchpad): the events of its own
// node as they come, and what it holds now. Its own reader: nothing another
// program reads is taken from it.
class IPartStream {
 public:
  virtual ~IPartStream() = default;
  // A descriptor to wait on (poll, a socket notifier): readable when events
  // wait or the part is gone. Owned by the stream.
  virtual int WaitFd() const = 0;
  // The events waiting now, without blocking.
  // @retval >0 how many were read
  // @retval 0 none waiting
  // @retval -errno the part can no longer be read (-ENODEV: unplugged)
  virtual int Read(input_event* events, int max) = 0;
  // An axis's range, resolution and value now; false where it has none.
  virtual bool Axis(unsigned code, input_absinfo& out) = 0;
  // A multitouch value in each of `count` slots now (EVIOCGMTSLOTS);
  // false where the part has no slots.
  virtual bool SlotValues(unsigned code, std::int32_t* values, int count) = 0;
  virtual bool KeyDown(unsigned code) = 0;
};

// The pad's other nodes and its battery, read afresh on each call (the
// driver updates the battery as the pad reports).
class IPadParts {
 public:
  virtual ~IPadParts() = default;
  virtual std::vector<TPartNode> PartNodes() = 0;
  virtual std::vector<TBattery> Batteries() = 0;
  // Opens the first part of a role. Null, with `result` the refusal, when
  // it has none (ENOENT) or it may not be read (EACCES).
  virtual std::unique_ptr<IPartStream> OpenPart(EPartRole role, TResult& result) = 0;
  // What lets the seat's users read a part of this role, where a rule
  // would: "" when none is needed or known.
  virtual std::string PartAccessRule(EPartRole role) = 0;
};

// The pad's lights (player lamps, a colour lightbar).
class ILights {
 public:
  virtual ~ILights() = default;
  virtual std::vector<TLight> Lights() = 0;
  // Sets one light: its brightness, and for a multicolour one its
  // intensities (empty: left as they are). Done, or why not (EINVAL for a
  // light it lacks or a value it does not take, EACCES where only root may,
  // ENODEV without lights, or the driver's errno); the first change keeps
  // what there was to put back.
  virtual TResult SetLight(const std::string& name, int brightness,
                           const std::vector<int>& intensities) = 0;
  // Puts back what was changed (also once the pad is gone). False where
  // another copy of this program changed them too and holds them still: the
  // last to let go puts back what there was before the first.
  virtual bool PutBackLights() = 0;
  // The user keeps them: nothing is put back.
  virtual void KeepLights() = 0;
  // What lets the seat's users set them: "" when nothing is needed.
  virtual std::string LightsRule() = 0;
  // Whether the lights are still there (false once the pad is unplugged).
  virtual bool LightsPresent() = 0;
};

// A wheel driver's own settings (the rotation range, combined pedals,
// autocentre where the driver has it).
class IWheelSettings {
 public:
  virtual ~IWheelSettings() = default;
  virtual std::vector<TWheelSetting> WheelSettings() = 0;
  // Sets one: done, or why not (as SetLight says it); the first change
  // keeps what there was.
  virtual TResult SetWheelSetting(const std::string& name, int value) = 0;
  // As PutBackLights.
  virtual bool PutBackWheelSettings() = 0;
  virtual void KeepWheelSettings() = 0;
  virtual std::string WheelSettingsRule() = 0;
  virtual bool WheelPresent() = 0;
};

// A recording played as a controller: where it stands, and the user's hand
// on it (the window's Play again and Pause).
class IPlayback {
 public:
  enum class EState { Playing, Paused, Ended };
  virtual ~IPlayback() = default;
  virtual EState PlaybackState() = 0;
  // From its start again, as it first played (also after it ended).
  virtual void PlayAgain() = 0;
  // Held where it is, or going on from there.
  virtual void PausePlayback(bool paused) = 0;
};

// Whether a light takes this value, as every backend checks it before
// anything changes: "" when it does, otherwise why not.
std::string LightValueRefused(const TLight& light, int brightness,
                              const std::vector<int>& intensities);

// A stream over a descriptor that gives input events (an event node, or a
// pipe a simulated part writes); the descriptor is the stream's. The
// answers of what it holds now are a backend's.
class TFdPartStream : public IPartStream {
 public:
  explicit TFdPartStream(int fd) : FFd(fd) {}
  ~TFdPartStream() override;
  TFdPartStream(const TFdPartStream&) = delete;
  TFdPartStream& operator=(const TFdPartStream&) = delete;
  int WaitFd() const override { return FFd; }
  int Read(input_event* events, int max) override;
  bool Axis(unsigned, input_absinfo&) override { return false; }
  bool SlotValues(unsigned, std::int32_t*, int) override { return false; }
  bool KeyDown(unsigned) override { return false; }

 protected:
  int FFd;
};

}  // namespace dinput
