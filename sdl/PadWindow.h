// The pad view: a controller as games see it through SDL's mapping, the
// standard pad drawn and lit live (face buttons, d-pad, shoulders, triggers
// as bars, both sticks as dots with their trail and dead zone, back, start,
// guide, misc, paddles, the touchpad button), and beside it each control
// under the name games use with the raw control it comes from.
#pragma once

#include <QWidget>
#include <cstdint>
#include <deque>
#include <string>

#include "platform/dinput/comref.h"
#include "platform/dinput/dinput.h"
#include "platform/window_work.h"
#include "sdl/Mapping.h"
#include "sdl/PadState.h"

class QLabel;
class QPushButton;
class QTableWidget;
class QTimer;

namespace sdl {

struct TSdlView;

class TPadView : public QWidget {
 public:
  explicit TPadView(QWidget* parent = nullptr);
  void SetState(const TPadState& state);
  void SetNames(const std::string& type) { FType = type; }
  // The sticks' dead zones, 0..1 of their travel.
  void SetDeadZones(double left, double right) {
    FDead[0] = left;
    FDead[1] = right;
  }
  const TPadState& State() const { return FState; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  TPadState FState;
  std::string FType;
  double FDead[2] = {0, 0};
  std::deque<std::pair<double, double>> FTrail[2];
};

class TPadWindow : public QWidget {
  Q_OBJECT
 public:
  explicit TPadWindow(QWidget* parent = nullptr);
  ~TPadWindow() override;
  // Follows a controller: asks libSDL2 for the mapping games get, off the
  // window's thread (a child that loads libSDL2 may take seconds); the
  // answer is shown when it comes.
  void Follow(dinput::IDirectInputDevice8A* device);
  // Whether libSDL2's answer is still awaited.
  bool Asking() const { return FWork.Busy(); }
  // The mapping shown, with where it comes from (also for a mapping not
  // yet in any source, the workbench's).
  void SetMapping(const TMapping& mapping, const std::string& from, const std::string& type);
  // A look at the device's newest frame.
  void Refresh();
  // The workbench for the followed controller (made on first use); the
  // line it makes is shown here, live.
  class TMapWindow* OpenWorkbench();
  TPadView* View() const { return FView; }
  QTableWidget* Controls() const { return FControls; }
  QLabel* Source() const { return FSource; }

 private:
  void Ask();
  void Answered(const TSdlView& view);

  TComRef<dinput::IDirectInputDevice8A> FDevice;
  dinput::TNativeInfo FInfo;
  TSdlLayout FLayout;
  TMapping FMapping;
  bool FHasMapping = false;
  TPadView* FView;
  QTableWidget* FControls;
  QLabel* FSource;
  QTimer* FTimer;
  QPushButton* FMake;
  class TMapWindow* FMap = nullptr;
  std::string FType, FGuid;
  // Which following libSDL2's answer is for, and whether the one now asks.
  std::uint64_t FFollowing = 0;
  bool FAsks = false;
  TWindowWork FWork{this};  // last: the question is waited for before the rest goes
};

}  // namespace sdl
