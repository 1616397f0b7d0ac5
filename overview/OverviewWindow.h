// "All controllers": every connected controller at once, a compact panel
// each, side by side, and a line naming the control that moved or was
// pressed last ("which one was that?"). Once per display frame it reads
// every held controller, selected or not, and takes the frames its
// backend's reader already put in its ring. Controllers that arrive or
// leave appear and go; a double-click picks one in the main window.
#pragma once

#include <QTimer>
#include <QWidget>
#include <array>
#include <optional>
#include <string>

#include "input/DxInputManager.h"
#include "overview/Activity.h"

class QHBoxLayout;
class QLabel;
class TControllerPanel;

class TOverviewWindow : public QWidget {
  Q_OBJECT
 public:
  explicit TOverviewWindow(TdxInputManager& manager, QWidget* parent = nullptr);
  ~TOverviewWindow() override;

  // One display frame: every controller read, its new frames taken, the
  // panels and the line brought up to date.
  void Tick();
  QLabel* LastLine() const { return FLast; }
  QLabel* NotOpenedLine() const { return FNotOpened; }
  // The panel of a device index, or null while it has none.
  TControllerPanel* Panel(int device) const;
  int PanelCount() const;

 signals:
  // A panel was double-clicked: that controller is to be picked.
  void Pick(int device);

 protected:
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  struct TFollowed;
  void Attach(int device, dinput::IDirectInputDevice8A* joystick);
  void Detach(int device);
  void ShowParts(TFollowed& f);

  TdxInputManager& FManager;
  QTimer FTimer;
  QLabel* FLast;
  QLabel* FNotOpened;
  std::size_t FNotOpenedSaid = 0;
  QWidget* FRow;
  QHBoxLayout* FPanels;
  std::array<std::unique_ptr<TFollowed>, TdxInputManager::kMaxJoysticks> FFollowed;
  // The control named on the line: its device and kernel time.
  int FLastDevice = -1;
  std::int64_t FLastUs = -1;
  TControlId FLastControl;
};
