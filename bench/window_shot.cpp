// Runs the window with the demo controller for a few seconds and saves a
// picture of it (the README's screenshots):
//   window_shot <file.png> [seconds] [-DEV] [--details] [--screen] [--dark]
//               [--no-demo] [--part NAME] [--overview]
//               [--bench [--probe] [--effect "KIND name=value ..."]] [--pad]
//               [--workbench] [--games [--echo S]] [--stick-test]
// With --details the controller's details window is shown and pictured,
// with --overview the overview of all controllers, with --bench the
// force-feedback bench (with --probe once its report card is done), its
// editor showing the effect --effect names, with --pad the pad view, with
// --workbench the mapping workbench once a scripted user has answered it on
// a simulated pad no database knows (four axes, a hat, twelve buttons, the
// triggers as buttons, no guide button), with --games the doors table once
// it is gathered (after matching by echo for S seconds with --echo), with
// --stick-test the stick test once a scripted user has taken a simulated
// stick of known faults through every step (the seconds count after that).
// With --no-demo only real controllers are listed. With --part only the
// child widget of that object name is pictured ("gbDiagnosis"), scrolled
// into view.
// With --screen the whole screen is pictured, as the window manager placed
// and framed the windows. With --dark the desktop's theme is a dark one, as
// qt6ct's "darker" sets it.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPalette>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QTimer>
#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/Backends.h"
#include "app/Snapshot.h"
#include "app/Tamric_Axiscope_Main.h"
#include "details/DetailsWindow.h"
#include "ff/FfBench.h"
#include "ff/FfPanel.h"
#include "games/GamesWindow.h"
#include "overview/OverviewWindow.h"
#include "platform/dinput/sim/sim_backend.h"
#include "sdl/MapWindow.h"
#include "sdl/PadWindow.h"
#include "sdl/SdlReference.h"
#include "stick/StickWindow.h"

int main(int argc, char** argv) {
  // The pad view asks libSDL2 in a child: this program answers as the tool does.
  if (const int child = sdl::AnswerSdlChild(argc, argv); child >= 0) return child;
  sdl::AnswersSdl();
  bool demo = true, workbench = false, stickTest = false;
  for (int i = 1; i < argc; ++i) {
    demo = demo && std::string(argv[i]) != "--no-demo";
    workbench = workbench || std::string(argv[i]) == "--workbench";
    stickTest = stickTest || std::string(argv[i]) == "--stick-test";
  }
  RegisterBackends(demo && !workbench && !stickTest);
  std::shared_ptr<dinput::TSimController> pad;
  if (stickTest) {
    // The stick of known faults the tests use, without its drift.
    auto sim = std::make_shared<dinput::TSimBackend>();
    pad = sim->Add("Known Pad", 0x1209, 0x000B);
    pad->NativeAxes = {{0x00, "ABS_X", 0, -32768, 32767},
                       {0x01, "ABS_Y", 1, -32768, 32767},
                       {0x02, "ABS_Z", 2, 0, 255}};
    pad->Stick = std::make_shared<dinput::TSimStick>();
    pad->Stick->TriggerAxis = 2;
    pad->Stick->Faults = dinput::KnownStickFaults();
    pad->Stick->Faults.DriftX = 0;
    pad->Stick->Trigger = {0, 255, 0, 0.10, 0.9, 0};
    pad->Stick->Timing = {4000, 150, 40, 2};
    dinput::RegisterBackend(sim);
  }
  if (workbench) {
    auto sim = std::make_shared<dinput::TSimBackend>();
    pad = sim->Add("USB Gamepad", 0x1209, 0x000A);
    pad->NativeAxes = {{0x00, "ABS_X", 0, 0, 255},
                       {0x01, "ABS_Y", 1, 0, 255},
                       {0x02, "ABS_Z", 2, 0, 255},
                       {0x05, "ABS_RZ", 5, 0, 255},
                       {0x10, "ABS_HAT0X", dinput::kNoSlot, -1, 1},
                       {0x11, "ABS_HAT0Y", dinput::kNoSlot, -1, 1}};
    pad->ReportHz = 250;
    pad->Buttons = 12;
    pad->State.lX = pad->State.lY = pad->State.lZ = pad->State.lRz = 32767;
    dinput::RegisterBackend(sim);
  }
  QApplication app(argc, argv);
  QStringList args = QApplication::arguments();
  args.removeAll(QStringLiteral("--no-demo"));
  QString part;
  if (const int at = static_cast<int>(args.indexOf(QStringLiteral("--part")));
      at > 0 && at + 1 < args.size()) {
    part = args[at + 1];
    args.remove(at, 2);
  }
  QStringList effect;
  if (const int at = static_cast<int>(args.indexOf(QStringLiteral("--effect")));
      at > 0 && at + 1 < args.size()) {
    effect = args[at + 1].split(QLatin1Char(' '), Qt::SkipEmptyParts);
    args.remove(at, 2);
  }
  if (args.size() < 2) return 2;
  const bool bench = args.removeAll(QStringLiteral("--bench")) > 0;
  const bool probe = args.removeAll(QStringLiteral("--probe")) > 0;
  args.removeAll(QStringLiteral("--workbench"));
  args.removeAll(QStringLiteral("--stick-test"));
  const bool padView = args.removeAll(QStringLiteral("--pad")) > 0 || workbench;
  const bool details =
      args.removeAll(QStringLiteral("--details")) > 0 || bench || padView || stickTest;
  const bool overview = args.removeAll(QStringLiteral("--overview")) > 0;
  const bool doors = args.removeAll(QStringLiteral("--games")) > 0;
  double echo = 0;
  if (const int at = static_cast<int>(args.indexOf(QStringLiteral("--echo")));
      at > 0 && at + 1 < args.size()) {
    echo = args[at + 1].toDouble();
    args.remove(at, 2);
  }
  const bool wholeScreen = args.removeAll(QStringLiteral("--screen")) > 0;
  if (args.removeAll(QStringLiteral("--dark")) > 0) {
    QApplication::setStyle(QStringLiteral("Fusion"));
    QPalette dark;
    for (auto g : {QPalette::Active, QPalette::Inactive}) {
      dark.setColor(g, QPalette::Window, QColor(53, 53, 53));
      dark.setColor(g, QPalette::WindowText, QColor(220, 220, 220));
      dark.setColor(g, QPalette::Base, QColor(35, 35, 35));
      dark.setColor(g, QPalette::AlternateBase, QColor(53, 53, 53));
      dark.setColor(g, QPalette::Text, QColor(220, 220, 220));
      dark.setColor(g, QPalette::Button, QColor(53, 53, 53));
      dark.setColor(g, QPalette::ButtonText, QColor(220, 220, 220));
      dark.setColor(g, QPalette::Highlight, QColor(42, 130, 218));
      dark.setColor(g, QPalette::HighlightedText, Qt::black);
      dark.setColor(g, QPalette::Mid, QColor(100, 100, 100));
      dark.setColor(g, QPalette::Light, QColor(80, 80, 80));
      dark.setColor(g, QPalette::Dark, QColor(25, 25, 25));
    }
    QApplication::setPalette(dark);
  }
  TWindowOptions options;
  options.Arguments = args.mid(3);
  options.ExecutablePath = QStringLiteral("/tmp/window_shot");
  TfmTamric_Axiscope_Main window(options);
  window.show();
  if (details) {
    window.OpenDetails();
    if (!wholeScreen) window.FDetails->move(window.x() + 60, window.y() + 40);
  }
  if (overview) {
    window.OpenOverview();
    if (!wholeScreen) window.FOverview->move(window.x() + 40, window.y() + 20);
  }
  if (doors) {
    window.OpenGames();
    if (!wholeScreen) window.FGames->move(window.x() + 40, window.y() + 20);
  }
  ff::TFfBench* shownBench = nullptr;
  QWidget* shownPad = nullptr;
  sdl::TMapWindow* map = nullptr;
  if (padView) {
    window.FDetails->Refresh();
    shownPad = window.FDetails->OpenPadView();
    if (!wholeScreen) shownPad->move(window.x() + 80, window.y() + 60);
  }
  // The scripted user: what it does for each step of the capture (a button
  // number, a hat direction, an axis to its end), every other tick letting
  // go; the controls the pad lacks are skipped.
  QTimer user;
  bool letGo = false;
  if (workbench) {
    map = static_cast<sdl::TPadWindow*>(shownPad)->OpenWorkbench();
    if (!wholeScreen) map->move(window.x() + 120, window.y() + 80);
    struct TAnswer {
      int Button = -1;
      dinput::DWORD Pov = 0xFFFFFFFF;
      dinput::LONG dinput::DIJOYSTATE2::*Axis = nullptr;
    };
    const std::vector<TAnswer> answers = {{1},
                                          {2},
                                          {0},
                                          {3},  // a b x y
                                          {-1, 0},
                                          {-1, 18000},
                                          {-1, 27000},
                                          {-1, 9000},  // the d-pad
                                          {4},
                                          {5},
                                          {6},
                                          {7},  // shoulders, triggers as buttons
                                          {-1, 0xFFFFFFFF, &dinput::DIJOYSTATE2::lX},
                                          {-1, 0xFFFFFFFF, &dinput::DIJOYSTATE2::lY},
                                          {10},
                                          {-1, 0xFFFFFFFF, &dinput::DIJOYSTATE2::lZ},
                                          {-1, 0xFFFFFFFF, &dinput::DIJOYSTATE2::lRz},
                                          {11},
                                          {8},
                                          {9}};  // back, start; then skips
    user.setInterval(300);
    QObject::connect(&user, &QTimer::timeout, [&pad, &letGo, map, answers] {
      dinput::DIJOYSTATE2& s = pad->State;
      if (std::exchange(letGo, false)) {
        std::fill(std::begin(s.rgbButtons), std::end(s.rgbButtons), 0);
        s.rgdwPOV[0] = 0xFFFFFFFF;
        s.lX = s.lY = s.lZ = s.lRz = 32767;
        return;
      }
      const QString prompt = map->Prompt()->text();
      bool numbered = false;
      const int step = prompt.section(QLatin1Char(' '), 0, 0).toInt(&numbered) - 1;
      if (!numbered || step < 0) return;
      if (step >= static_cast<int>(answers.size())) {
        map->SkipClick();
        return;
      }
      const TAnswer& a = answers[static_cast<std::size_t>(step)];
      if (a.Button >= 0) s.rgbButtons[a.Button] = 0x80;
      s.rgdwPOV[0] = a.Pov;
      if (a.Axis) s.*a.Axis = 0;
      letGo = true;
    });
    QTimer::singleShot(500, &user, qOverload<>(&QTimer::start));
  }
  stick::TStickWindow* shownStick = nullptr;
  QTimer hand;
  if (stickTest) {
    window.FDetails->Refresh();
    shownStick = window.FDetails->OpenStickTest();
    if (!wholeScreen) shownStick->move(window.x() + 80, window.y() + 60);
    shownStick->resize(1100, 820);
    // The scripted user does what each step asks.
    hand.setInterval(50);
    QObject::connect(&hand, &QTimer::timeout, [&pad, shownStick] {
      static int last = -1;
      const QString prompt = shownStick->PromptLabel()->text();
      int step = -1;
      for (int s = 0; s < 4; ++s)
        if (prompt == QLatin1String(stick::StepPrompt(static_cast<stick::EStep>(s)))) step = s;
      if (step < 0 || step == last) return;
      last = step;
      pad->Stick->SetHand(static_cast<dinput::EHand>(step));
    });
    hand.start();
    QTimer::singleShot(300, shownStick, &stick::TStickWindow::StartGuided);
  }
  if (bench) {
    window.FDetails->Refresh();
    shownBench = window.FDetails->Ff()->OpenBench();
    if (!effect.isEmpty()) shownBench->KindBox()->setCurrentText(effect.takeFirst());
    for (const QString& word : effect)
      if (QSpinBox* box = shownBench->Parameter(word.section(QLatin1Char('='), 0, 0)))
        box->setValue(word.section(QLatin1Char('='), 1).toInt());
    if (!wholeScreen) {
      shownBench->move(window.x() + 80, window.y() + 60);
      shownBench->resize(1000, 760);  // whatever screen the offscreen platform pretends
    }
  }
  const int ms = args.size() > 2 ? static_cast<int>(args[2].toDouble() * 1000) : 3000;
  bool shot = false;
  const auto take = [&] {
    if (std::exchange(shot, true)) return;
    window.FlushDisplay();
    window.repaint();
    QWidget& shown = shownStick   ? static_cast<QWidget&>(*shownStick)
                     : map        ? static_cast<QWidget&>(*map)
                     : shownPad   ? *shownPad
                     : shownBench ? static_cast<QWidget&>(*shownBench)
                     : overview   ? static_cast<QWidget&>(*window.FOverview)
                     : doors      ? static_cast<QWidget&>(*window.FGames)
                     : details    ? static_cast<QWidget&>(*window.FDetails)
                                  : window;
    shown.repaint();
    QWidget* piece = part.isEmpty() ? nullptr : shown.findChild<QWidget*>(part);
    if (piece) {
      if (auto* scroll = shown.findChild<QScrollArea*>()) scroll->ensureWidgetVisible(piece, 0, 0);
      QApplication::processEvents();
      piece->grab().save(args[1]);
    } else if (wholeScreen) {
      QGuiApplication::primaryScreen()->grabWindow(0).save(args[1]);
    } else {
      CaptureWindow(shown).save(args[1]);
    }
    app.quit();
  };
  if (doors) {
    // The picture once the table shows the echo's gathering (or the first
    // one), the time given after it.
    auto echoed = std::make_shared<bool>(echo <= 0);
    QObject::connect(window.FGames, &games::TGamesWindow::Gathered, [&, echo, echoed] {
      if (*echoed) {
        QTimer::singleShot(ms, take);
      } else {
        *echoed = true;
        QTimer::singleShot(0, window.FGames, [&window, echo] { window.FGames->MatchByEcho(echo); });
      }
    });
    QTimer::singleShot(ms + 120000, take);
  } else if (shownStick) {
    // The picture once every step is done (or after two minutes).
    QTimer done;
    done.setInterval(200);
    QObject::connect(&done, &QTimer::timeout, [&, shownStick] {
      if (shownStick->PromptLabel()->text().startsWith(QStringLiteral("Done")))
        QTimer::singleShot(ms, take);
    });
    done.start();
    QTimer::singleShot(ms + 120000, take);
    return QApplication::exec();
  } else if (probe && shownBench) {
    // The picture once the report card is done (or after five minutes).
    QTimer::singleShot(ms, shownBench, &ff::TFfBench::ProbeClick);
    QObject::connect(shownBench, &ff::TFfBench::ProbeFinished, take);
    QTimer::singleShot(ms + 300000, take);
  } else {
    QTimer::singleShot(ms, take);
  }
  return QApplication::exec();
}
