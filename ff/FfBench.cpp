/*
 * Builds the bench window and runs its probe without blocking it. The editor's effect goes to the
 * preview, the terminal line and Play, while a 50 ms timer retires finished effects and notices an
 * unplugged controller. A probe runs on a worker thread that sends each device call back to the
 * window's thread and waits, then posts a report card, verdicts and an end notice for the table.
 * FRun being set means a probe is going and blocks Play. LetGo must run before the device
 * reference is dropped, because the run and the settings to put back both use that device.
 */
#include "ff/FfBench.h"

#include <linux/input-event-codes.h>

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QSlider>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "ff/FfArgs.h"
#include "ff/FfEditor.h"
#include "ff/FfPreview.h"
#include "measure/Figures.h"
#include "platform/dinput/abilities.h"
#include "platform/dinput/force_feedback.h"
#include "platform/dinput/native.h"
#include "platform/dinput/parts.h"
#include "platform/qtext.h"
#include "platform/text.h"
#include "platform/tick.h"
#include "platform/window_work.h"

namespace ff {

using dinput::EFfKind;

namespace {

// strerror answers in the locale's encoding, hence fromLocal8Bit rather than a UTF-8 conversion.
QString Errno(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// X as 0..65535 left to right (the axis a wheel turns, a stick's
// left-right), read from the device's frames on any thread: the latest
// frame's value, or the value at the start while none came.
class TXReader {
 public:
  // Borrows the source's frame ring, so the device must outlive the reader. With no device, no
  // native source or no usable X axis, FRing stays null and Read answers false.
  explicit TXReader(dinput::IDirectInputDevice8A* device) {
    dinput::INativeSource* source = device ? dinput::NativeSourceOf(device) : nullptr;
    if (!source) return;
    const dinput::TNativeInfo info = source->NativeInfo();
    // The index found here later picks the value out of a frame, so the search stops at
    // kMaxNativeAxes as well as at the end of the list. Asking for Max > Min keeps the divisor in
    // Read above zero.
    for (std::size_t i = 0; i < info.Axes.size() && i < dinput::kMaxNativeAxes; ++i)
      if (info.Axes[i].Code == ABS_X && info.Axes[i].Max > info.Axes[i].Min) {
        FRing = &source->Frames();
        FIndex = i;
        FMin = info.Axes[i].Min;
        FMax = info.Axes[i].Max;
        // The value at the start serves until the ring has a first frame: an axis nobody has moved
        // may not have sent one.
        FStart = info.Axes[i].Value;
      }
  }
  bool Read(int& x) const {
    if (!FRing) return false;
    std::int64_t value = FStart;
    dinput::TFrame frame;
    if (FRing->CopyNewest(frame)) value = frame.Values[FIndex];
    // Scales in 64 bits, as the product with 65535 can pass 32 bits. For a range of 0..1023 a
    // value of 512 gives 512 * 65535 / 1023 = 32799; for -32768..32767 a value of 0 gives 32768.
    // The clamp holds a value reported outside the declared range.
    x = static_cast<int>(
        std::clamp<std::int64_t>((value - FMin) * 65535 / (FMax - FMin), 0, 65535));
    return true;
  }

 private:
  const dinput::TFrameRing* FRing = nullptr;
  std::size_t FIndex = 0;
  std::int64_t FMin = 0, FMax = 1, FStart = 0;
};

}  // namespace

// Draws the force over time (or a condition's force against position,
// speed or acceleration), with the cap as dashed lines.
class TFfPreviewView : public QWidget {
 public:
  explicit TFfPreviewView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("wFfPreview"));
    setMinimumSize(320, 130);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  }
  // Keeps its own copy, so the caller's effect may go away. With valid false the next paint shows
  // the zero line and nothing more.
  void SetEffect(const dinput::TFfEffect& effect, bool valid) {
    FEffect = effect;
    FValid = valid;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    p.fillRect(rect(), pal.color(QPalette::Base));
    const QFontMetrics fm(font());
    // Leaves a line of text above the plot for the full force label and one below it for the axis
    // labels.
    const QRectF area = QRectF(rect()).adjusted(8, fm.height() + 4, -8, -fm.height() - 6);
    // Force 1 is the top of the area and -1 the bottom. With the centre at 65 and a height of 90,
    // a force of 0.5 lands at 65 - 0.5 * 90 / 2 = 42.5, higher on the screen because y grows
    // downwards.
    const auto yOf = [&](double force) { return area.center().y() - force * area.height() / 2; };
    p.setPen(pal.color(QPalette::Mid));
    p.drawLine(QPointF(area.left(), yOf(0)), QPointF(area.right(), yOf(0)));
    const bool condition = dinput::FfIsCondition(FEffect.Kind);
    // Stops after the zero line: a refused effect or a custom waveform gets no curve, cap lines or
    // labels.
    if (!FValid || FEffect.Kind == EFfKind::Custom) return;
    if (FEffect.Kind != EFfKind::Rumble) {
      QPen dashed(pal.color(QPalette::Mid), 1, Qt::DashLine);
      p.setPen(dashed);
      const double cap = FEffect.CapPercent / 100.0;
      for (double level : {cap, -cap})
        p.drawLine(QPointF(area.left(), yOf(level)), QPointF(area.right(), yOf(level)));
    }
    const double span = PreviewSpanMs(FEffect);
    // About one sample per pixel of width, and at least two so that the division by n in the curve
    // holds in a window squeezed to nothing.
    const int n = std::max(2, static_cast<int>(area.width()));
    // Takes n + 1 samples of a function of 0..1, both ends included. The callers below map that
    // fraction to a time or to a position.
    const auto curve = [&](auto force) {
      QPainterPath path;
      for (int i = 0; i <= n; ++i) {
        const QPointF point(area.left() + area.width() * i / n,
                            yOf(force(static_cast<double>(i) / n)));
        i == 0 ? path.moveTo(point) : path.lineTo(point);
      }
      return path;
    };
    p.setPen(QPen(pal.color(QPalette::Highlight), 2));
    if (condition) {
      // The fraction 0..1 becomes -1..1, so the middle of the plot is the condition's input at
      // zero: 0 gives -1, 0.5 gives 0 and 1 gives 1.
      p.drawPath(curve([&](double f) { return ConditionForce(FEffect.Axes[0], 2 * f - 1); }));
      p.setPen(QPen(pal.color(QPalette::Link), 1, Qt::DotLine));
      p.drawPath(curve([&](double f) { return ConditionForce(FEffect.Axes[1], 2 * f - 1); }));
    } else {
      // Here the fraction becomes milliseconds: with a span of 1000, the sample at 0.25 is the
      // force at 250 ms.
      p.drawPath(curve([&](double f) { return ForceAt(FEffect, f * span); }));
    }
    p.setPen(pal.color(QPalette::Text));
    const QString left = condition ? QStringLiteral("-") : QStringLiteral("0 ms");
    const QString right =
        condition ? QStringLiteral("+") : QStringLiteral("%1 ms").arg(span, 0, 'f', 0);
    const QString middle = condition ? QStringLiteral("force against %1 (X solid, Y dotted)")
                                           .arg(QLatin1String(ConditionAgainst(FEffect.Kind)))
                           : FEffect.LengthMs == 0
                               ? QStringLiteral("force over time (plays until stopped)")
                               : QStringLiteral("force over time");
    const qreal base = height() - 4;
    p.drawText(QPointF(area.left(), base), left);
    p.drawText(QPointF(area.right() - fm.horizontalAdvance(right), base), right);
    p.drawText(QPointF(area.center().x() - fm.horizontalAdvance(middle) / 2.0, base), middle);
    p.drawText(QPointF(area.left(), fm.ascent() + 2), QStringLiteral("full force"));
  }

 private:
  dinput::TFfEffect FEffect;
  bool FValid = false;
};

// The report card and the closed loop as the window's work off its thread,
// so the window stays alive through a minute of pushes. Every call on the
// device is still made on the window's thread (the device is not shared
// between threads): the worker asks and waits. A stop refuses every new
// effect at once; the run going abandons what is asked.
class TBenchRun {
 public:
  // The run posts Card once after the probe, Verdict as the loop reports each one, and Ended last,
  // also after a stop. Destroying the run first drops what has not been delivered.
  struct THooks {
    std::function<void(const TFfReportCard&)> Card;
    std::function<void(const TFfLoopVerdict&)> Verdict;
    std::function<void()> Ended;
  };
  // The hooks are called on `window`'s thread, never once the run is gone.
  TBenchRun(QObject* window, dinput::IDirectInputDevice8A* device, int cap, THooks hooks)
      : FWork(window),
        FX(device),
        FTarget(dinput::ForceFeedbackOf(device)),
        FHooks(std::move(hooks)),
        FContext(new QObject) {
    // Started in the body, once all the members that Run uses are built. If no thread starts,
    // Ended is queued rather than called: its handler resets the pointer that owns this run, which
    // the caller has not yet assigned while the constructor is still going.
    if (!FWork.Start([this, cap] { return Run(cap); }))
      QMetaObject::invokeMethod(window, FHooks.Ended, Qt::QueuedConnection);  // no thread: over
  }
  ~TBenchRun() {
    // Set before the join, so a worker sleeping in Wait gives up within a slice of about 2 ms. A
    // worker waiting in OnWindow cannot be answered, as this thread is busy here; it leaves
    // through its own 20 ms check of Stopping.
    FStopped = true;
    FWork.Stop();     // abandons what is asked; nothing the run posted runs after
    delete FContext;  // what the worker still asked is dropped with it
  }
  // Returns at once and leaves the thread running; the run winds down by itself and Ended follows.
  // Destroying the run is what joins the worker.
  void Stop() { FStopped = true; }

 private:
  // The device's force feedback, reached from the worker.
  class TWindowSide : public dinput::IForceFeedback {
   public:
    explicit TWindowSide(TBenchRun& run) : FRun(run) {}
    // An abandoned question leaves caps at its defaults, which is what the caller then gets.
    dinput::TFfCaps FfCaps() override {
      dinput::TFfCaps caps;
      FRun.OnWindow([&] {
        caps = FRun.FTarget->FfCaps();
        return 0;
      });
      return caps;
    }
    dinput::TResult FfPlay(const dinput::TFfEffect& e) override {
      return Asked([&] { return FRun.FTarget->FfPlay(e); });
    }
    dinput::TResult FfUpload(const dinput::TFfEffect& e, int& id) override {
      return Asked([&] { return FRun.FTarget->FfUpload(e, id); });
    }
    // Erasing, stopping and the queries below skip the FStopped test in Asked, so a stopped run
    // can still clean up after itself on the device.
    void FfErase(int id) override {
      FRun.OnWindow([&] {
        FRun.FTarget->FfErase(id);
        return 0;
      });
    }
    void FfStopAll() override {
      FRun.OnWindow([&] {
        FRun.FTarget->FfStopAll();
        return 0;
      });
    }
    bool FfService() override {
      // Comparing with 1 makes an abandoned call, which answers ECANCELED, read as nothing playing
      // any more.
      return FRun.OnWindow([&] { return FRun.FTarget->FfService() ? 1 : 0; }) == 1;
    }
    bool FfGone() override {
      // Here the comparison is with 0, so an abandoned call reads as a device that is gone.
      return FRun.OnWindow([&] { return FRun.FTarget->FfGone() ? 1 : 0; }) != 0;
    }

   private:
    // What the device answers on the window's thread; ECANCELED once the
    // run is stopped or abandoned.
    template <class F>
    dinput::TResult Asked(F&& ask) {
      dinput::TResult answer;
      // FStopped is tested on the window's thread, where StopClick also sets it. An effect asked
      // for before the stop but reached after it is therefore refused, and cannot start behind the
      // stop.
      const int error = FRun.OnWindow([&] {
        if (FRun.FStopped) return ECANCELED;
        answer = ask();
        return answer.Error;
      });
      // When the ask ran, error is the answer's own code and the whole answer goes back, reason
      // included. A stopped or abandoned ask leaves answer at its default, so the ECANCELED is
      // made into a refusal instead.
      return error == answer.Error ? answer : dinput::SystemRefused(error);
    }
    TBenchRun& FRun;
  };

  // Runs `f` on the window's thread and waits for its answer; ECANCELED
  // once the window abandons the run.
  int OnWindow(const std::function<int()>& f) {
    struct TCall {
      std::mutex Mutex;
      std::condition_variable Done;
      bool Answered = false;
      int Result = 0;
    };
    // Shared with the queued call, so the lock and flag outlive this frame if the wait is
    // abandoned.
    auto call = std::make_shared<TCall>();
    // FContext was created on the window's thread, so the queued call runs there. It holds f by
    // reference, which is good only while this function waits; after an abandoned wait the
    // destructor deletes FContext, and the pending call with it, before the event loop could run
    // it.
    QMetaObject::invokeMethod(
        FContext,
        [call, &f] {
          const int result = f();
          std::lock_guard lock(call->Mutex);
          call->Result = result;
          call->Answered = true;
          call->Done.notify_all();
        },
        Qt::QueuedConnection);
    // The wait wakes every 20 ms to look at Stopping. Without that, a window thread joining the
    // worker and a worker waiting for the window would block each other for good.
    std::unique_lock lock(call->Mutex);
    while (!call->Answered)
      if (!call->Done.wait_for(lock, std::chrono::milliseconds(20),
                               [&] { return call->Answered; }) &&
          FWork.Stopping())
        return ECANCELED;
    return call->Result;
  }
  // The worker's whole job: probe, post the card, then the closed loop. What it returns is the
  // last step, the end notice, for the window's side to run.
  std::function<void()> Run(int cap) {
    TWindowSide side(*this);
    const TFfReportCard card = Probe(side);
    // The hooks are copied into each posted call, so it does not reach back into the run for them.
    FWork.Post([hooks = FHooks, card] { hooks.Card(card); });
    TFfLoopIo io;
    // Reads the frame ring directly on this thread, with no round trip through the window, so a
    // busy window does not delay a reading of X.
    io.ReadX = [this](int& x) { return FX.Read(x); };
    io.ClockMs = [] { return static_cast<long long>(MonotonicUs() / 1000); };
    // An unplug stops the run from the window's side (Service).
    io.Wait = [this](int ms) {
      const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
      // Sleeps in slices of at most 2 ms so that a stop cuts a long wait short. A wait of 500 ms
      // stopped after 100 returns false soon after the stop, and false tells the loop to give up.
      while (!FStopped && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 2)));
      return !FStopped.load();
    };
    io.Verdict = [this](const TFfLoopVerdict& v) {
      FWork.Post([hooks = FHooks, v] { hooks.Verdict(v); });
    };
    // A stop during the probe skips the loop. The card has been posted all the same, and RunEnded
    // marks its unmeasured rows.
    if (!FStopped) RunLoop(side, io, cap, card);
    // The end notice carries its own copy of the hooks because its handler destroys this run,
    // FHooks included, while the function is still executing.
    return [hooks = FHooks] { hooks.Ended(); };
  }

  TWindowWork FWork;
  const TXReader FX;
  // Borrowed from the device. The bench holds the device in FDevice and destroys the run before
  // letting go of it.
  dinput::IForceFeedback* FTarget;
  THooks FHooks;
  QObject* FContext;
  // Atomic because the window's thread sets it while the worker polls it between sleeps.
  std::atomic<bool> FStopped{false};
};

// Builds the widgets, then connects the signals, then fills the window. That order lets the
// starting values be set without any of them being sent to a device.
TFfBench::TFfBench(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("FfBench"));
  setWindowTitle(QStringLiteral("Force-feedback bench"));
  // In a scroll area: a small screen at a large scale still reaches every part.
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* body = new QWidget(scroll);
  auto* whole = new QHBoxLayout(body);

  // The effect editor.
  auto* effectBox = new QGroupBox(QStringLiteral("Effect"), body);
  auto* effect = new QVBoxLayout(effectBox);
  FCaps = new QLabel(effectBox);
  FCaps->setObjectName(QStringLiteral("lbBenchCaps"));
  FCaps->setWordWrap(true);
  effect->addWidget(FCaps);
  FEditor = new TFfEditor(QStringLiteral("Bench"), effectBox);
  effect->addWidget(FEditor);
  FPreview = new TFfPreviewView(effectBox);
  effect->addWidget(FPreview, 1);
  FLine = new QLabel(effectBox);
  FLine->setObjectName(QStringLiteral("lbBenchLine"));
  FLine->setWordWrap(true);
  FLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
  FLine->setToolTip(QStringLiteral("N: the controller's number, as --list gives it"));
  effect->addWidget(FLine);
  // Play and Stop, with what they did, below the scrolled parts: always in
  // view, however small the screen.
  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(9, 4, 9, 6);
  FPlay = new QPushButton(QStringLiteral("Play"), this);
  FPlay->setObjectName(QStringLiteral("btBenchPlay"));
  FStop = new QPushButton(QStringLiteral("Stop"), this);
  FStop->setObjectName(QStringLiteral("btBenchStop"));
  FStop->setToolTip(QStringLiteral("Stops every effect and the probe (Esc)"));
  FStatus = new QLabel(this);
  FStatus->setObjectName(QStringLiteral("lbBenchStatus"));
  FStatus->setWordWrap(true);
  buttons->addWidget(FPlay);
  buttons->addWidget(FStop);
  buttons->addWidget(FStatus, 1);
  whole->addWidget(effectBox, 1);

  auto* right = new QVBoxLayout;
  // Gain and autocentre: the kernel keeps no value to read, so they say
  // the driver's own until moved.
  auto* settings = new QGroupBox(QStringLiteral("Gain and autocentre"), body);
  auto* settingsForm = new QFormLayout(settings);
  // Makes one slider row and hands its value label back through the reference. The slider starts
  // at 100 with the label saying the driver's own, since the position is not a reading from the
  // device.
  const auto slider = [&](const char* name, QLabel*& value) {
    auto* s = new QSlider(Qt::Horizontal, settings);
    s->setObjectName(QLatin1String(name));
    s->setRange(0, 100);
    s->setValue(100);
    value = new QLabel(QStringLiteral("the driver's own"), settings);
    auto* row = new QHBoxLayout;
    row->addWidget(s, 1);
    row->addWidget(value);
    return std::make_pair(s, row);
  };
  auto [gain, gainRow] = slider("slBenchGain", FGainValue);
  auto [autocentre, autocentreRow] = slider("slBenchAutocentre", FAutocentreValue);
  FGain = gain;
  FAutocentre = autocentre;
  // Set before valueChanged is connected below; afterwards the same call would write an autocentre
  // of 0 to the device.
  FAutocentre->setValue(0);
  settingsForm->addRow(QStringLiteral("Gain"), gainRow);
  settingsForm->addRow(QStringLiteral("Autocentre"), autocentreRow);
  right->addWidget(settings);

  FWheel = new QGroupBox(QStringLiteral("Wheel (its driver's settings)"), body);
  FWheel->setObjectName(QStringLiteral("gbBenchWheel"));
  auto* wheel = new QVBoxLayout(FWheel);
  FWheelForm = new QFormLayout;
  wheel->addLayout(FWheelForm);
  FWheelRule = new QLabel(FWheel);
  FWheelRule->setWordWrap(true);
  FWheelRule->setTextInteractionFlags(Qt::TextSelectableByMouse);
  wheel->addWidget(FWheelRule);
  right->addWidget(FWheel);
  FKeep = new QCheckBox(QStringLiteral("Keep the settings when the bench closes"), body);
  FKeep->setObjectName(QStringLiteral("cbBenchKeep"));
  FKeep->setToolTip(
      QStringLiteral("Otherwise the gain, autocentre and wheel settings are put back as they were, "
                     "however this ends"));
  right->addWidget(FKeep);

  auto* cardBox = new QGroupBox(QStringLiteral("Report card"), body);
  auto* card = new QVBoxLayout(cardBox);
  FProbe = new QPushButton(QStringLiteral("Probe"), cardBox);
  FProbe->setObjectName(QStringLiteral("btBenchProbe"));
  FProbe->setToolTip(
      QStringLiteral("Tries every effect, counts what the device holds, then plays each within the "
                     "cap and reads X"));
  card->addWidget(FProbe, 0, Qt::AlignLeft);
  FCard = new QTableWidget(0, 3, cardBox);
  FCard->setObjectName(QStringLiteral("twBenchCard"));
  FCard->setHorizontalHeaderLabels(
      {QStringLiteral("Effect"), QStringLiteral("The device"), QStringLiteral("What X did")});
  FCard->horizontalHeader()->setStretchLastSection(true);
  FCard->verticalHeader()->hide();
  FCard->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FCard->setWordWrap(true);
  card->addWidget(FCard, 1);
  FCardSummary = new QLabel(cardBox);
  FCardSummary->setObjectName(QStringLiteral("lbBenchCard"));
  FCardSummary->setWordWrap(true);
  card->addWidget(FCardSummary);
  right->addWidget(cardBox, 1);
  whole->addLayout(right, 1);

  // A device's strings are shown as they are, never as markup.
  for (QLabel* label : findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);

  connect(FEditor, &TFfEditor::Changed, this, &TFfBench::EditorChanged);
  connect(FPlay, &QPushButton::clicked, this, &TFfBench::PlayClick);
  connect(FStop, &QPushButton::clicked, this, &TFfBench::StopClick);
  connect(FProbe, &QPushButton::clicked, this, &TFfBench::ProbeClick);
  connect(FGain, &QSlider::valueChanged, this, [this](int v) { SettingMoved(true, v); });
  connect(FAutocentre, &QSlider::valueChanged, this, [this](int v) { SettingMoved(false, v); });
  // Esc stops everything wherever the focus is: a hand on a wheel that
  // pulls has no time to find a button.
  scroll->setWidget(body);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(scroll, 1);
  outer->addLayout(buttons);
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::WindowShortcut);
  connect(escape, &QShortcut::activated, this, &TFfBench::StopClick);
  auto* timer = new QTimer(this);
  // Service polls, so an effect that ran out or an unplugged controller shows within about 50 ms
  // while the event loop is free.
  timer->setInterval(50);
  connect(timer, &QTimer::timeout, this, &TFfBench::Service);
  timer->start();
  resize(980, 620);
  // Passes Follow's same-device test because the device is null, and so fills the window in its
  // state without a controller. It needs all the widgets above to exist.
  Follow(nullptr, QString());
}

// Runs in the destructor's body, while FDevice still holds the device and the Keep box, a child
// widget, has not been deleted.
TFfBench::~TFfBench() { LetGo(); }

// Looked up afresh on each call, so no pointer is left over from the previous device. Null means
// no device or no force feedback, and callers must test for it.
dinput::IForceFeedback* TFfBench::Ff() const {
  return FDevice ? dinput::ForceFeedbackOf(FDevice.Get()) : nullptr;
}

void TFfBench::showEvent(QShowEvent* event) {
  // Within the screen, whatever its scale.
  if (const QScreen* shown = screen(); shown && !FSized) {
    // Done on the first show only, so a size the user chose later is kept. On a screen with 1000 x
    // 600 available the limit is 900 x 540, and the starting 980 x 620 shrinks to that.
    FSized = true;
    resize(size().boundedTo(shown->availableGeometry().size() * 9 / 10));
  }
  QWidget::showEvent(event);
}

void TFfBench::closeEvent(QCloseEvent* event) {
  LetGo();
  Fill();  // open again, it starts afresh on the same controller
  QWidget::closeEvent(event);
}

// The run goes first, since its worker may still be asking for effects; only then does stopping
// them all leave the device quiet. Clearing both flags makes a second call harmless to the
// settings, as when the window is closed and later destroyed.
void TFfBench::LetGo() {
  FRun.reset();  // the worker is joined: nothing of it touches the device again
  dinput::IForceFeedback* ff = Ff();
  if (ff) ff->FfStopAll();
  if (FSettingsChanged && ff) FKeep->isChecked() ? ff->FfKeepSettings() : ff->FfPutBackSettings();
  FSettingsChanged = false;
  // FWheelChanged implies that FWheelOf is set: WheelChanged returns early without it, and Follow
  // replaces it only after this function has cleared the flag.
  if (FWheelChanged) {
    if (FKeep->isChecked())
      FWheelOf->KeepWheelSettings();
    else
      FWheelOf->PutBackWheelSettings();
  }
  FWheelChanged = false;
}

void TFfBench::Follow(dinput::IDirectInputDevice8A* device, const QString& node) {
  // Following the same device again must not stop what plays or end a probe. A null device goes
  // through, to empty the window.
  if (device && device == FDevice.Get()) return;
  // Before FDevice is cleared, since stopping effects and putting settings back go through the old
  // device and the old FWheelOf.
  LetGo();
  FDevice.Clear();
  if (device) {
    // Put hands out the bare pointer slot, so storing there adds no reference by itself; the one
    // added here is what FDevice later releases.
    device->AddRef();  // held while followed, whatever the list does with it
    *FDevice.Put() = device;
  }
  FNode = node;
  FWheelOf = dinput::WheelSettingsOf(device);
  Fill();
}

// Resets the window to the followed controller. It also enables Probe again after LetGo has
// destroyed a run, because such a run does not deliver its end notice.
void TFfBench::Fill() {
  dinput::IDirectInputDevice8A* device = FDevice.Get();
  dinput::IForceFeedback* ff = Ff();
  const dinput::TFfCaps caps = ff ? ff->FfCaps() : dinput::TFfCaps{};
  dinput::INativeSource* source = device ? dinput::NativeSourceOf(device) : nullptr;
  const QString name = source ? Q(source->NativeInfo().Name) : QString();
  setWindowTitle(name.isEmpty() ? QStringLiteral("Force-feedback bench")
                                : QStringLiteral("Force-feedback bench: ") + name);
  QStringList effects;
  for (const auto& e : caps.Effects) effects << Q(e);
  FCaps->setText(caps.Supported ? QStringLiteral("%1 declares %2; plays %3 at once.")
                                      .arg(name, effects.join(QStringLiteral(" ")))
                                      .arg(caps.Simultaneous)
                                : QStringLiteral("No controller with force feedback is followed."));
  for (QWidget* w : std::initializer_list<QWidget*>{FEditor, FPlay, FStop, FProbe})
    w->setEnabled(caps.Supported);
  // Each label has three cases: empty without force feedback, the driver's own where the device
  // has the setting, and a note that it has none otherwise.
  for (auto [slider, value, has, what] :
       {std::tuple{FGain, FGainValue, caps.Gain, "gain"},
        std::tuple{FAutocentre, FAutocentreValue, caps.Autocentre, "autocentre"}}) {
    const QSignalBlocker block(slider);
    slider->setEnabled(has);
    value->setText(!caps.Supported ? QString()
                   : has           ? QStringLiteral("the driver's own")
                         : QStringLiteral("none: the device has no %1").arg(QLatin1String(what)));
  }
  // Clears the table alone. FLastCard and its time stay, so LastCard still answers after the bench
  // is closed or follows another controller.
  FCard->setRowCount(0);
  FCardSummary->clear();
  FStatus->clear();
  ReadWheel();
  FEditor->SetKinds(dinput::FfDeclaredKinds(caps));
}

void TFfBench::ReadWheel() {
  while (FWheelForm->rowCount() > 0) FWheelForm->removeRow(0);
  // Removing the form's rows deleted the spin boxes, so these pointers must go before anything
  // looks through them.
  FWheelBoxes.clear();
  FWheel->setVisible(FWheelOf != nullptr);
  if (!FWheelOf) return;
  bool rootOnly = false;
  for (const auto& s : FWheelOf->WheelSettings()) {
    auto* box = new QSpinBox(FWheel);
    box->setObjectName(QStringLiteral("sbWheel_") + Q(s.Name));
    // The range comes before the value because a spin box clamps to the range it has: with Qt's
    // default of 0..99 a value of 900 would become 99. The signal is connected further down, so
    // filling the box writes nothing to the driver.
    box->setRange(s.Min, s.Max);
    box->setValue(QString::fromStdString(s.Value).toInt());
    if (*s.Unit) box->setSuffix(QLatin1Char(' ') + QLatin1String(s.Unit));
    box->setEnabled(s.Writable);
    // Without this, typing 900 would send 9, 90 and 900 to the driver one after another; now the
    // value goes out when the entry is finished.
    box->setKeyboardTracking(false);
    const std::string name = s.Name;
    connect(box, &QSpinBox::valueChanged, this, [this, name](int v) { WheelChanged(name, v); });
    FWheelBoxes.emplace_back(name, box);
    FWheelForm->addRow(Q(s.Name), box);
    // One setting that cannot be written is enough to show the udev rule.
    rootOnly = rootOnly || !s.Writable;
  }
  FWheelRule->setText(
      rootOnly
          ? QStringLiteral("Only root may change these. A udev rule lets the seat's users:\n") +
                Q(FWheelOf->WheelSettingsRule())
          : QString());
  FWheelRule->setVisible(rootOnly);
}

void TFfBench::WheelChanged(const std::string& name, int value) {
  if (!FWheelOf) return;
  // An empty reason means the driver took the value. FWheelChanged stays set through later
  // refusals, because the earlier change still has to be put back.
  const std::string why = FWheelOf->SetWheelSetting(name, value).Reason;
  FWheelChanged = FWheelChanged || why.empty();
  // What the driver holds now, read back: it may take a value otherwise.
  for (const auto& s : FWheelOf->WheelSettings())
    for (const auto& [n, box] : FWheelBoxes)
      if (n == s.Name) {
        // Blocked so that showing the value read back does not call WheelChanged again. After a
        // refusal this also returns the box to what the driver still holds.
        const QSignalBlocker block(box);
        box->setValue(Q(s.Value).toInt());
        if (n == name && why.empty())
          FStatus->setText(
              QStringLiteral("%1 set to %2, read back %3").arg(Q(name)).arg(value).arg(Q(s.Value)));
      }
  if (!why.empty()) FStatus->setText(QStringLiteral("Refused: ") + Q(why));
}

// Serves both sliders, with gain choosing which. A refusal is shown beside the slider and leaves
// FSettingsChanged alone, so LetGo has nothing to put back for a change that did not happen.
void TFfBench::SettingMoved(bool gain, int value) {
  dinput::IForceFeedback* ff = Ff();
  if (!ff) return;
  const dinput::TResult set = gain ? ff->FfSetGain(value) : ff->FfSetAutocentre(value);
  QLabel* shown = gain ? FGainValue : FAutocentreValue;
  if (!set.Done()) {
    shown->setText(QStringLiteral("refused: %1").arg(Q(set.Reason)));
    return;
  }
  FSettingsChanged = true;
  shown->setText(QStringLiteral("%1 %").arg(value));
}

QComboBox* TFfBench::KindBox() const { return FEditor->KindBox(); }
QSpinBox* TFfBench::CapBox() const { return FEditor->CapBox(); }
// Null when the name has no widget or its widget is not a spin box.
QSpinBox* TFfBench::Parameter(const QString& name) const {
  return qobject_cast<QSpinBox*>(FEditor->Parameter(name));
}

std::string TFfBench::EditedEffect(dinput::TFfEffect& effect) const {
  return FEditor->Effect(effect);
}

QString TFfBench::TerminalLine() const {
  // A kernel device by its event node, which the terminal takes for its
  // number (the list's numbering is the window's, not the terminal's).
  dinput::IKernelNode* node = FDevice ? dinput::KernelNodeOf(FDevice.Get()) : nullptr;
  // Without a kernel node, or with an empty path, the line keeps the letter N, which the label's
  // tooltip explains.
  const std::string path = node ? node->NodePath() : std::string();
  return FEditor->TerminalLine(path.empty() ? QStringLiteral("N") : Q(Printable(path)));
}

// Brings the preview, Play and the terminal line into step with the editor. RunEnded calls it too,
// since Play also depends on FRun.
void TFfBench::EditorChanged() {
  dinput::TFfEffect effect;
  const std::string why = EditedEffect(effect);
  FPreview->SetEffect(effect, why.empty());
  FPlay->setEnabled(why.empty() && Ff() != nullptr && !FRun);
  FLine->setText(why.empty() ? QStringLiteral("In a terminal: ") + TerminalLine() : QString());
  // An index below zero means that no kind is selected, as with an empty list, and that is not
  // reported as a refusal. The status is cleared only if it starts with the refusal prefix, so a
  // Playing or Stopped message survives an edit.
  if (!why.empty() && FEditor->KindBox()->currentIndex() >= 0)
    FStatus->setText(QStringLiteral("Refused: ") + Q(why));
  else if (FStatus->text().startsWith(QStringLiteral("Refused: ")))
    FStatus->clear();
}

void TFfBench::PlayClick() {
  dinput::IForceFeedback* ff = Ff();
  // Tested again although the button is disabled during a probe, because this method is public and
  // can be called without the button.
  if (!ff || FRun) return;
  dinput::TFfEffect effect;
  if (const std::string why = EditedEffect(effect); !why.empty()) {
    FStatus->setText(QStringLiteral("Refused: ") + Q(why));
    return;
  }
  const dinput::TResult played = ff->FfPlay(effect);
  // Service recognises a playing effect by the word Playing at the start of this text, so the two
  // must change together.
  FStatus->setText(played.Done() ? QStringLiteral("Playing %1 (Esc stops it)")
                                       .arg(QLatin1String(dinput::FfKindName(effect.Kind)))
                   : played.Error == EACCES
                       ? QStringLiteral("Refused: playing effects needs write access to %1 (%2)")
                             .arg(FNode, Q(played.Reason))
                       : QStringLiteral("Refused: %1").arg(Q(played.Reason)));
}

void TFfBench::StopClick() {
  // Before FfStopAll, so that a call the worker has already queued finds the run stopped and
  // cannot start an effect after the others were silenced. The run itself stays until its end
  // notice reaches RunEnded.
  if (FRun) FRun->Stop();  // refuses its next effect at once
  if (dinput::IForceFeedback* ff = Ff()) {
    ff->FfStopAll();
    FStatus->setText(QStringLiteral("Stopped"));
  }
}

void TFfBench::Service() {
  dinput::IForceFeedback* ff = Ff();
  if (!ff) return;
  // Checked before servicing: once the device is gone the run is stopped and no more is asked of
  // it here. The status test avoids setting the same text at each tick.
  if (ff->FfGone()) {
    if (FRun) FRun->Stop();
    if (!FStatus->text().startsWith(QStringLiteral("The controller is gone")))
      FStatus->setText(QStringLiteral("The controller is gone (unplugged): nothing plays"));
    return;
  }
  // During a probe the run services the device itself, so the FRun test keeps this timer from
  // doing it as well.
  if (!FRun && !ff->FfService() && FStatus->text().startsWith(QStringLiteral("Playing")))
    FStatus->setText(QStringLiteral("Done"));
}

void TFfBench::ProbeClick() {
  if (!Ff() || FRun) return;
  // An effect still playing would move X and spoil what the probe reads.
  Ff()->FfStopAll();
  FCard->setRowCount(0);
  FCardSummary->setText(QStringLiteral("Trying every effect…"));
  FStatus->setText(QStringLiteral("Probing: forces at most %1 % (Esc stops it)")
                       .arg(FEditor->CapBox()->value()));
  FProbe->setEnabled(false);
  FPlay->setEnabled(false);
  TBenchRun::THooks hooks;
  hooks.Card = [this](const TFfReportCard& card) { ShowCard(card); };
  hooks.Verdict = [this](const TFfLoopVerdict& v) { ShowVerdict(v); };
  hooks.Ended = [this] { RunEnded(); };
  // The cap is read once here, so changing it in the editor does not affect a run already going.
  // Ended arrives through the event loop, after FRun has been assigned.
  FRun = std::make_unique<TBenchRun>(this, FDevice.Get(), FEditor->CapBox()->value(),
                                     std::move(hooks));
}

bool TFfBench::LastCard(TFfReportCard& card, std::string& taken) const {
  // Leaves both outputs untouched when no card has been taken.
  if (!FHasCard) return false;
  card = FLastCard;
  taken = FCardTaken;
  return true;
}

void TFfBench::ShowCard(const TFfReportCard& card) {
  FHasCard = true;
  FLastCard = card;
  // The time is that of the card's arrival, before the closed loop has given its verdicts.
  FCardTaken = figures::TakenNow();
  FCard->setRowCount(static_cast<int>(card.Kinds.size()));
  for (std::size_t i = 0; i < card.Kinds.size(); ++i) {
    const auto& k = card.Kinds[i];
    const int row = static_cast<int>(i);
    FCard->setItem(row, 0, new QTableWidgetItem(QLatin1String(dinput::FfKindName(k.Kind))));
    // Refusal is 0, one of the card's two markers or an error number. The markers are compared
    // first so that they do not reach Errno.
    FCard->setItem(
        row, 1,
        new QTableWidgetItem(k.Refusal == 0                          ? QStringLiteral("accepted")
                             : k.Refusal == TFfReportCard::kNotTried ? QStringLiteral("not tried")
                             : k.Refusal == TFfReportCard::kNotDeclared
                                 ? QStringLiteral("not declared")
                                 : QStringLiteral("refused: ") + Errno(k.Refusal)));
    // A placeholder for accepted effects: ShowVerdict replaces it, and RunEnded finds what is left
    // by this exact text.
    FCard->setItem(row, 2,
                   new QTableWidgetItem(k.Refusal == 0 ? QStringLiteral("waiting…") : QString()));
  }
  FCard->resizeColumnToContents(0);
  FCard->resizeColumnToContents(1);
  // HeldAll puts at least before the count: 16 held with it set reads as at least 16 effects at
  // once, and without it as 16.
  FCardSummary->setText(
      QStringLiteral("Holds %1%2 effects at once (it says %3). Gain: %4. Autocentre: %5.")
          .arg(card.HeldAll ? QStringLiteral("at least ") : QString())
          .arg(card.Held)
          .arg(card.Caps.Simultaneous)
          .arg(card.Caps.Gain ? QStringLiteral("supported") : QStringLiteral("not supported"))
          .arg(card.Caps.Autocentre ? QStringLiteral("supported")
                                    : QStringLiteral("not supported")));
}

void TFfBench::ShowVerdict(const TFfLoopVerdict& v) {
  for (int row = 0; row < FCard->rowCount(); ++row) {
    QTableWidgetItem* kind = FCard->item(row, 0);
    // A verdict carries its kind and no row, so the row is found by the name ShowCard wrote in
    // column 0. A kind without a row changes nothing.
    if (!kind || kind->text() != QLatin1String(dinput::FfKindName(v.Kind))) continue;
    QString text = QLatin1String(LoopResultName(v.Result));
    if (!v.Facts.empty()) text += QStringLiteral(": ") + Q(v.Facts);
    auto* item = new QTableWidgetItem(text);
    // The full text again, for when the cell is too narrow to show it.
    item->setToolTip(text);
    FCard->setItem(row, 2, item);
    FCard->resizeRowsToContents();
  }
}

void TFfBench::RunEnded() {
  // Reset first, since EditorChanged enables Play only when FRun is null and whoever hears
  // ProbeFinished should find Probing false.
  FRun.reset();
  for (int row = 0; row < FCard->rowCount(); ++row)
    if (QTableWidgetItem* item = FCard->item(row, 2);
        item && item->text() == QStringLiteral("waiting…"))
      item->setText(QStringLiteral("not measured: stopped"));
  FProbe->setEnabled(Ff() != nullptr);
  EditorChanged();
  // Replaces only the Probing text, so that Stopped or the notice of an unplugged controller stays
  // in view.
  if (FStatus->text().startsWith(QStringLiteral("Probing")))
    FStatus->setText(QStringLiteral("Probe done"));
  emit ProbeFinished();
}

}  // namespace ff
