// The main window: wires the form to the poll cycle, the chart, the
// controller list, the readouts, the memos and the window's placement, and
// holds the form's own small handlers.
#pragma once

#include <QKeySequence>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "app/FilePlaces.h"
#include "input/Catalogue.h"
#include "input/DxInputManager.h"
#include "monitor/MonitorView.h"
#include "monitor/PollCycle.h"
#include "platform/profile.h"
#include "plot/PlotSurface.h"

class QCheckBox;
class QLabel;
class TBoundedMemo;
class TControllerList;
class TDetailsWindow;
class TOverviewWindow;
namespace games {
class TGamesWindow;
}
class TPlotView;
class TReadouts;
class TTickSource;
class TWindowPlacement;

namespace Ui {
class TfmTamric_Axiscope_Main;
}

struct TWindowOptions {
  // The arguments the user typed, the toolkit's own options taken out.
  QStringList Arguments;
  // The running executable: the settings file and the snapshots go beside
  // it, or for an installed copy to the user's folders.
  QString ExecutablePath;
  TTickSource* Tick = nullptr;  // the system tick when not given
  // How message and error boxes are shown (tests record them instead).
  std::function<void(const QString& text, bool error)> ShowMessage;
  // Where the forum link is opened (tests record it instead).
  std::function<void(const QString& url)> OpenUrl;
};

class TfmTamric_Axiscope_Main : public QWidget, public TMonitorView, public TPlotControls {
  Q_OBJECT

 public:
  explicit TfmTamric_Axiscope_Main(TWindowOptions options, QWidget* parent = nullptr);
  ~TfmTamric_Axiscope_Main() override;

  // Handlers, named after control and event.
  void FormCreate();
  void FormDestroy();
  void AppIdle();
  void cbJoyListChange();
  // The feature windows, each opened (or brought up) by its entry in
  // kFeatureWindows: the details of the selected controller, its
  // force-feedback bench and pad view, every controller at once, which
  // games see them.
  void OpenDetails();
  void OpenBench();
  void OpenPadView();
  void OpenOverview();
  void OpenGames();
  void OpenStickTest();
  void OpenReport();
  void OpenSnapshotFolder();
  void ShowManual();
  void ShowAbout();
  void PlaceNextToMe(QWidget* window);
  QPointer<TDetailsWindow> FDetails;
  QPointer<TOverviewWindow> FOverview;
  QPointer<games::TGamesWindow> FGames;
  void Panel2Resize();
  void cbxCrossClick();
  void Button7Click();
  void cbContrDeltaClick();
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void Button4Click();
  void Button5Click();
  void Button6Click();
  void Image1Click();
  void Image1MouseEnter();
  void Image1MouseLeave();
  void FormKeyPress(QChar key);

  // Runs a handler; what it raises is shown in the error box.
  template <class THandler>
  void Guard(THandler&& handler) {
    try {
      handler();
    } catch (const std::exception& e) {
      ShowError(e);
    }
  }
  // A termination signal ends the program as closing the window does, but
  // what goes wrong on the way is reported on standard error, not in a box.
  void EndBySignal();
  // Repaints what changed since the last repaint (the display-rate timer).
  void FlushDisplay();
  bool IdleInstalled() const { return FIdle.isActive(); }
  // Where window and chart snapshots go: beside the executable, or for an
  // installed copy the user's pictures folder.
  QString SnapshotDir() const;
  TFilePlaces FPlaces;

  // TMonitorView
  int SelectedDevice() override;
  bool Paused() override { return FPaused; }
  bool FastDetect() override;
  bool ContrDelta() override;
  void SetAxisText(int slot, std::int32_t value) override;
  void SetStepText(int slot, std::int32_t value) override;
  void SetStatus(const QString& text) override;
  void AppendLog(const QString& line) override;
  void AppendButtons(const QString& line) override;
  void ClearButtons() override;
  int PlotHeight() override { return FPlot.FPlotHeight; }
  void PlotSample(const std::int32_t* cur, const std::int32_t* prev, double plotScale) override;
  void SaveChartSnapshot(std::uint32_t sampleTick) override;

  // TPlotControls
  bool CrossChecked() override;
  bool TraceStyle(int slot, QRgb& colour, int& width) override;

  Ui::TfmTamric_Axiscope_Main* ui;
  TWindowOptions FOptions;
  TTickSource& FTick;
  TPollCycle FPoll;
  TPlotSurface FPlot;
  TCatalogue FCatalogue;
  std::unique_ptr<TdxInputManager> FInputManager;
  std::unique_ptr<TIniFile> FIniFile;
  bool FPaused = false;  // the pause flag, Button7's tag: STOP pauses, START goes on
  bool FDeveloperMode = false;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // A feature window's way in, named once: its title as a menu says it,
  // its shortcut, and what opens it.
  struct TFeatureWindow {
    const char* Title;
    QKeySequence Keys;
    void (TfmTamric_Axiscope_Main::*Open)();
    bool OfTheController;  // under Controller in the menu bar, else under Tools
  };
  static const TFeatureWindow kFeatureWindows[];
  // Shows a feature window; one just made is placed beside this one first.
  void ShowFeatureWindow(QWidget* window, bool made);
  void ShowMessage(const QString& text, bool error);
  void ShowError(const std::exception& e);

  QTimer FIdle;  // the idle hook: fires whenever the event queue is empty
  bool FInPass = false;
  bool FEndedBySignal = false;
  TReadouts* FReadouts = nullptr;
  TControllerList* FList = nullptr;
  std::unique_ptr<TBoundedMemo> FButtonsMemo, FLogMemo;
  std::unique_ptr<TWindowPlacement> FPlacement;
  QPointer<TPlotView> FImgWork;
  // Row controls the chart takes its styles from, found by their composed
  // names; null when missing.
  std::array<QLabel*, 8> FNameLabels{};
  std::array<QCheckBox*, 8> FBoldBoxes{}, FEnBoxes{};
};
