// The mapping workbench: guided capture in a window. Each control of a
// standard pad is asked for in turn and the first raw control that moves on
// the followed controller answers it; Skip, Undo and Redo walk the steps.
// The line comes out as the community database wants it, is checked in
// libSDL2, and goes where the user takes it: the clipboard, a file for
// SDL_GAMECONTROLLERCONFIG_FILE, a line added to a database file (a copy of
// it kept), Steam's launch option.
#pragma once

#include <QWidget>
#include <string>

#include "platform/dinput/comref.h"
#include "platform/dinput/dinput.h"
#include "sdl/Capture.h"
#include "sdl/PadState.h"
#include "sdl/SdlLayout.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProcess;
class QPushButton;
class QTimer;

namespace sdl {

class TMapWindow : public QWidget {
  Q_OBJECT
 public:
  explicit TMapWindow(QWidget* parent = nullptr);
  ~TMapWindow() override;
  // Starts afresh on a controller; `guid` is SDL's for it where the caller
  // has asked libSDL2 already ("": asked here).
  void Follow(dinput::IDirectInputDevice8A* device, const std::string& guid = "");
  // SDL's GUID of the controller followed, which its line begins with.
  const std::string& Guid() const { return FGuid; }
  // A look at the device's newest frame.
  void Look();
  void SkipClick();
  void UndoClick();
  void RedoClick();
  void FinishClick();
  // Loads the line into libSDL2 in a child and shows, for a minute, each
  // control as a game reads it while the user presses them; again: stops.
  void CheckClick();
  bool Checking() const;
  void CopyClick();
  void SteamClick();
  // Writes the line as a file of its own (for SDL_GAMECONTROLLERCONFIG_FILE), or adds it to a
  // database file: "" or why not.
  std::string SaveTo(const std::string& path);
  std::string AddTo(const std::string& path);

  QLabel* Prompt() const { return FPrompt; }
  QListWidget* Answers() const { return FAnswers; }
  QLineEdit* Line() const { return FLine; }
  // The line for the pad's other connection (USB or Bluetooth), once made.
  QLineEdit* OtherLine() const { return FOtherLine; }
  QPlainTextEdit* CheckText() const { return FCheck; }
  QLabel* Status() const { return FStatus; }

 signals:
  // The line is made (at the last step, or Finish).
  void Made(const QString& line);

 private:
  void Show();
  void StopChecking();

  TComRef<dinput::IDirectInputDevice8A> FDevice;
  dinput::TNativeInfo FInfo;
  TSdlLayout FLayout;
  std::string FGuid, FName;
  TCapture FCapture;
  TCaptureFeed FFeed;
  bool FMade = false;
  QLabel* FPrompt;
  QListWidget* FAnswers;
  QPushButton *FSkip, *FUndo, *FRedo, *FFinish;
  QLineEdit* FLine;
  QLabel* FOtherLabel;
  QLineEdit* FOtherLine;
  QPushButton *FCheckButton, *FCopy, *FSave, *FAdd, *FSteam;
  QPlainTextEdit* FCheck;
  QLabel* FStatus;
  QTimer* FTimer;
  QProcess* FChecker = nullptr;
};

}  // namespace sdl
