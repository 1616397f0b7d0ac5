// A recording followed in the details: whether it plays, is paused or has
// ended, with Pause and Play again, so a recording that played out is said
// to have ended (not taken for a controller nobody moves) and can be played
// again without starting the program anew.
#pragma once

#include <QWidget>

#include "measure/DetailsPart.h"
#include "platform/dinput/parts.h"

class QLabel;
class QPushButton;

class TPlaybackPanel : public QWidget, public IDetailsPart {
  Q_OBJECT
 public:
  explicit TPlaybackPanel(QWidget* parent = nullptr);

  void Follow(const TFollowedController& controller) override;
  void Refresh(const TFollowedController&) override { Refresh(); }
  void LetGo() override {}
  void Refresh();
  void PauseClick();
  void PlayAgainClick();

  QLabel* StateLabel() const { return FState; }
  QPushButton* PauseButton() const { return FPause; }
  QPushButton* PlayAgainButton() const { return FAgain; }

 private:
  dinput::IDirectInputDevice8A* FDevice = nullptr;
  dinput::IPlayback* FPlayback = nullptr;  // the followed device's; null for a device
  QLabel* FState;
  QPushButton* FPause;
  QPushButton* FAgain;
};
