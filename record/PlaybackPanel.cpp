/*
 * Shows a followed recording's playback as a line of text and lets the user pause it or play it
 * anew. Follow asks the device for its playback interface and hides the row when there is none;
 * Refresh turns the interface's current state into the label and the pause button. Both clicks
 * change the playback first and then call Refresh, so the row shows the new state at once.
 */
#include "record/PlaybackPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "platform/dinput/abilities.h"

TPlaybackPanel::TPlaybackPanel(QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  FState = new QLabel(this);
  FState->setObjectName(QStringLiteral("lbPlayback"));
  FPause = new QPushButton(QStringLiteral("Pause"), this);
  FPause->setObjectName(QStringLiteral("btPlaybackPause"));
  FAgain = new QPushButton(QStringLiteral("Play again"), this);
  FAgain->setObjectName(QStringLiteral("btPlaybackAgain"));
  FAgain->setToolTip(QStringLiteral("The recording from its start"));
  row->addWidget(FState, 1);
  row->addWidget(FPause);
  row->addWidget(FAgain);
  connect(FPause, &QPushButton::clicked, this, &TPlaybackPanel::PauseClick);
  connect(FAgain, &QPushButton::clicked, this, &TPlaybackPanel::PlayAgainClick);
  setVisible(false);
}

void TPlaybackPanel::Follow(const TFollowedController& controller) {
  FDevice = controller.Device;
  FPlayback = dinput::PlaybackOf(FDevice);
  // Without a playback the row is hidden and Refresh returns at once, so the old text stays in the
  // label unseen.
  setVisible(FPlayback != nullptr);
  Refresh();
}

void TPlaybackPanel::Refresh() {
  if (!FPlayback) return;
  switch (FPlayback->PlaybackState()) {
    case dinput::IPlayback::EState::Playing:
      FState->setText(QStringLiteral("Playing the recording"));
      FPause->setText(QStringLiteral("Pause"));
      FPause->setEnabled(true);
      break;
    case dinput::IPlayback::EState::Paused:
      FState->setText(QStringLiteral("The recording is paused"));
      FPause->setText(QStringLiteral("Go on"));
      FPause->setEnabled(true);
      break;
    case dinput::IPlayback::EState::Ended:
      FState->setText(
          QStringLiteral("The recording ended: its last state stays. Play again plays it anew"));
      FPause->setEnabled(false);
      break;
  }
}

void TPlaybackPanel::PauseClick() {
  if (!FPlayback) return;
  // One button does both: in Playing the argument is true and pauses, in Paused it is false and
  // goes on.
  FPlayback->PausePlayback(FPlayback->PlaybackState() == dinput::IPlayback::EState::Playing);
  Refresh();
}

void TPlaybackPanel::PlayAgainClick() {
  if (!FPlayback) return;
  FPlayback->PlayAgain();
  Refresh();
}
