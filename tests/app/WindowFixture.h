// A main window on the simulated backend, with its settings file and
// snapshots in a temporary folder and its message boxes recorded.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include "app/Tamric_Axiscope_Main.h"
#include "platform/dinput/backend.h"
#include "platform/dinput/sim/sim_backend.h"
#include "platform/tick.h"
#include "ui_Tamric_Axiscope_Main.h"

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dinput::ClearBackends();
    sim = std::make_shared<dinput::TSimBackend>();
    dinput::RegisterBackend(sim);
    ASSERT_TRUE(dir.isValid());
  }
  void TearDown() override {
    onMessage = nullptr;
    window.reset();
    dinput::ClearBackends();
  }
  QString ExePath() const { return dir.path() + QStringLiteral("/Tamric_Axiscope"); }
  QString IniPath() const { return dir.path() + QStringLiteral("/Tamric_Axiscope.ini"); }
  TfmTamric_Axiscope_Main& Open(QStringList args = {}, TTickSource* tick = nullptr) {
    TWindowOptions o;
    o.Arguments = std::move(args);
    o.ExecutablePath = ExePath();
    o.Tick = tick;
    o.ShowMessage = [this](const QString& text, bool error) {
      (error ? errors : messages) << text;
      if (onMessage) onMessage();
    };
    o.OpenUrl = [this](const QString& url) { opened << url; };
    window = std::make_unique<TfmTamric_Axiscope_Main>(o);
    return *window;
  }
  // Runs the event loop (and with it the idle hook) for a while.
  static void Spin(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  // Runs the event loop until the condition holds, or the deadline passes.
  template <class P>
  static bool SpinUntil(P done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
      if (t.elapsed() > ms) return false;
      QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
  }
  template <class T>
  T* Find(const QString& name) {
    return window->findChild<T*>(name);
  }
  QString Text(const char* label) {
    window->FlushDisplay();
    return Find<QLabel>(QLatin1String(label))->text();
  }

  std::shared_ptr<dinput::TSimBackend> sim;
  QTemporaryDir dir;
  std::unique_ptr<TfmTamric_Axiscope_Main> window;
  QStringList messages, errors, opened;
  std::function<void()> onMessage;
};
