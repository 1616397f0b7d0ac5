// The details' part for every part of a pad besides its controls: its
// motion sensors live (g, degrees a second, an attitude), its touchpad's
// contacts in millimetres, its battery, and its lights, which can be set
// and are put back when the details follow another controller or close,
// unless kept.
#pragma once

#include <QGroupBox>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "measure/DetailsPart.h"
#include "parts/LiveParts.h"
#include "parts/PadParts.h"

class QCheckBox;
class QGridLayout;
class QLabel;
class QSocketNotifier;

namespace parts {

// Reads a part's input events as they come, on the window's thread; the
// stream is its own.
class TNodeReader : public QObject {
 public:
  TNodeReader(std::unique_ptr<dinput::IPartStream> part,
              std::function<void(const input_event&)> take, std::function<void()> gone,
              QObject* parent);
  ~TNodeReader() override;

 private:
  void Read();
  std::unique_ptr<dinput::IPartStream> FPart;
  std::function<void(const input_event&)> FTake;
  std::function<void()> FGone;
  QSocketNotifier* FNotifier;
};

class TTouchView : public QWidget {
 public:
  explicit TTouchView(QWidget* parent = nullptr);
  // The pad's size in its units, and its units per millimetre (0: unknown).
  void SetArea(int maxX, int maxY, int resX, int resY);
  void Take(const input_event& ev);
  TTouchState& State() { return FState; }
  // "2 contacts: 1 at 12.3, 4.5 mm ..." as the view says it.
  QString Text() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  TTouchState FState;
  int FMaxX = 1919, FMaxY = 1079, FResX = 0, FResY = 0;
};

// The motion sensors live: their values, the attitude, and the last few
// seconds of all six as traces (acceleration against +-2 g, rotation
// against the largest seen, at least 50 degrees a second).
class TMotionView : public QWidget {
 public:
  explicit TMotionView(QWidget* parent = nullptr);
  TMotionState& State() { return FState; }
  void Take(const input_event& ev);
  QString Text() const;
  std::size_t Traced() const { return FCount; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  static constexpr std::size_t kTrace = 1000;  // reports kept
  TMotionState FState;
  std::array<std::array<float, 6>, kTrace> FTrace{};
  std::size_t FCount = 0;  // reports taken, the newest at (FCount - 1) % kTrace
};

class TPartsPanel : public QGroupBox, public IDetailsPart {
 public:
  explicit TPartsPanel(QWidget* parent = nullptr);
  ~TPartsPanel() override;
  // Follows a controller (null: none): its parts are asked of it, its
  // motion sensors and touchpad read; the lights changed on the one before
  // are put back unless kept. The device is held while followed.
  void Follow(dinput::IUnknown* device);
  void Follow(const TFollowedController& controller) override { Follow(controller.Device); }
  void Refresh(const TFollowedController&) override { Refresh(); }
  // The lights put back unless kept, the parts' nodes let go.
  void LetGo() override { Follow(nullptr); }
  // The parts found elsewhere, and streams to read their events from
  // (null: none): what Follow does after asking for and opening them.
  void Show(const TPadParts& parts, std::unique_ptr<dinput::IPartStream> motion,
            std::unique_ptr<dinput::IPartStream> touch);
  // The battery again (the driver updates it as the pad reports).
  void Refresh();
  // Sets a light as its control does: "" or why not.
  std::string SetLight(const std::string& name, int brightness,
                       const std::vector<int>& intensities);
  void PutBackLights();

  TTouchView* Touch() const { return FTouch; }
  TMotionView* Motion() const { return FMotion; }
  QLabel* Summary() const { return FSummary; }
  QLabel* Battery() const { return FBattery; }
  QCheckBox* KeepBox() const { return FKeep; }

 private:
  void Clear();
  void BuildLights();

  TPadParts FParts;
  dinput::IUnknown* FDevice = nullptr;  // followed, with a reference of ours
  dinput::ILights* FLightsOf = nullptr;
  QLabel* FSummary;
  QLabel* FBattery;
  QLabel* FMotionNote;
  QLabel* FLightsNote;
  QWidget* FLights;
  QGridLayout* FLightsGrid;
  QCheckBox* FKeep;
  TMotionView* FMotion;
  TTouchView* FTouch;
  TNodeReader* FMotionReader = nullptr;
  TNodeReader* FTouchReader = nullptr;
  int FRefreshes = 0;
};

}  // namespace parts
