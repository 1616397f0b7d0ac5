// The controller list (cbJoyList): filled from the catalogue at start-up,
// joined by controllers plugged in while the program runs, and the selection
// as a device index. It tells the others when the selection changes, and
// offers the details of the selected controller and the overview of all of
// them in its context menu.
#pragma once

#include <QAction>
#include <QList>
#include <QObject>
#include <QTimer>
#include <cstdint>

#include "input/Catalogue.h"
#include "input/DxInputManager.h"

class QComboBox;

class TControllerList : public QObject {
  Q_OBJECT
 public:
  // How often the list looks for controllers plugged in.
  static constexpr int kArrivalsMs = 200;

  TControllerList(QComboBox& box, TCatalogue& catalogue);

  // Fills the list from a new catalogue of the manager's controllers and
  // selects the first; then looks for arrivals until Stop.
  void Fill(TdxInputManager& manager);
  void Stop();
  // Appends the controllers plugged in since the last look.
  void AddArrived();
  // Each line's tooltip: the parts of a pad (motion sensors, touchpad,
  // battery), as sysfs says them now.
  void DescribeParts();

  // The device index of the selected line, or -1.
  int SelectedDevice() const { return FSelectedDevice; }
  // The selected controller's device, or null.
  dinput::IDirectInputDevice8A* SelectedJoystick() const;
  // Selects the line of a device index, as if the user picked it; false
  // when the list has none.
  bool Select(int device);
  // What the list's context menu offers (the feature windows' ways in).
  void SetMenu(QList<QAction*> actions) { FMenu = std::move(actions); }

 signals:
  // The selected line changed, by the user or by the program.
  void SelectionChanged(int device);
  // A line was picked: by the user, or the first one by the program.
  void Picked();

 private:
  QComboBox& FBox;
  TCatalogue& FCatalogue;
  TdxInputManager* FManager = nullptr;
  QTimer FArrivals;
  int FLooks = 0;
  int FSelectedDevice = -1;
  QList<QAction*> FMenu;
};
