/*
 * Shows a controller live as a game would see it, as a drawing beside a table of its bindings.
 * Follow takes a device and has libSDL2 asked about it through Ask; Answered chooses the mapping
 * from the reply, and SetMapping fills the labels and table and starts the timer. From then on
 * Refresh reads the newest frame on each tick, runs it through ApplyMapping and hands the result
 * to the view, which paints it. FFollowing numbers the calls to Follow, so a reply for an earlier
 * one can be told apart. The mapping workbench, opened on demand, can replace the mapping shown.
 */
#include "sdl/PadWindow.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "platform/dinput/native.h"
#include "platform/qtext.h"
#include "platform/text.h"
#include "sdl/MapWindow.h"
#include "sdl/MappingCommand.h"
#include "sdl/MappingSources.h"
#include "sdl/SdlReference.h"

namespace sdl {

namespace {

constexpr double kWidth = 600, kHeight = 360;  // the drawing's own units
// With a look every 16 ms, 48 of them trace about three quarters of a second of movement.
constexpr std::size_t kTrail = 48;             // the sticks' last looks

// A face button's mark: Xbox letters, or Sony's symbols.
QString FaceMark(const std::string& target, const std::string& type) {
  // rfind from position 0 finds only a match at the very start, so this asks whether the type
  // begins with "PS".
  if (type.rfind("PS", 0) == 0) {
    if (target == "a") return QStringLiteral("\u2715");
    if (target == "b") return QStringLiteral("\u25CB");
    if (target == "x") return QStringLiteral("\u25A1");
    if (target == "y") return QStringLiteral("\u25B3");
  }
  return Q(target).toUpper();
}

}  // namespace

TPadView::TPadView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("wPadView"));
  // The same shape as the 600 by 360 drawing, at 0.6 of its size, so at the minimum there are no
  // margins.
  setMinimumSize(360, 216);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void TPadView::SetState(const TPadState& state) {
  FState = state;
  const char* sticks[2][2] = {{"leftx", "lefty"}, {"rightx", "righty"}};
  for (int s = 0; s < 2; ++s) {
    // The index operator adds a missing axis as 0, so a stick the state doesn't hold is drawn at
    // its centre.
    FTrail[s].emplace_back(FState.Axes[sticks[s][0]], FState.Axes[sticks[s][1]]);
    if (FTrail[s].size() > kTrail) FTrail[s].pop_front();
  }
  // Only asks for a repaint; Qt calls paintEvent later, and several requests may end in one
  // painting.
  update();
}

void TPadView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QPalette& pal = palette();
  // The smaller ratio keeps the drawing whole and undistorted, and the shift centres it. A view of
  // 900 by 360 gets scale 1 and 150 pixels free on each side. The shift comes before the scale
  // because it is worked out in widget pixels.
  const double scale = std::min(width() / kWidth, height() / kHeight);
  p.translate((width() - kWidth * scale) / 2, (height() - kHeight * scale) / 2);
  p.scale(scale, scale);
  const QColor lit = pal.color(QPalette::Highlight), idle = pal.color(QPalette::Button),
               line = pal.color(QPalette::WindowText), text = pal.color(QPalette::ButtonText);
  // Before the first SetState the map may have no entry for a target; that counts as not pressed.
  const auto pressed = [&](const char* target) {
    const auto it = FState.Buttons.find(target);
    return it != FState.Buttons.end() && it->second;
  };
  const auto shape = [&](const char* target, const QRectF& r, bool round, const QString& mark) {
    p.setPen(QPen(line, 1.5));
    p.setBrush(pressed(target) ? lit : idle);
    round ? p.drawEllipse(r) : p.drawRoundedRect(r, 4, 4);
    if (mark.isEmpty()) return;
    p.setPen(pressed(target) ? pal.color(QPalette::HighlightedText) : text);
    p.drawText(r, Qt::AlignCenter, mark);
  };
  p.setPen(QPen(line, 2));
  p.setBrush(pal.color(QPalette::Window));
  p.drawRoundedRect(QRectF(40, 60, 520, 250), 60, 60);
  QFont small = font();
  small.setPointSizeF(8);
  p.setFont(small);
  shape("leftshoulder", {90, 36, 120, 20}, false, QStringLiteral("LB"));
  shape("rightshoulder", {390, 36, 120, 20}, false, QStringLiteral("RB"));
  // The triggers as bars, filled as far as they are pulled.
  for (const auto& [target, x] :
       {std::pair{"lefttrigger", 56.0}, std::pair{"righttrigger", 524.0}}) {
    const QRectF bar(x, 90, 20, 110);
    p.setPen(QPen(line, 1.5));
    p.setBrush(idle);
    p.drawRect(bar);
    const double pulled = std::clamp(FState.Axes[target], 0.0, 1.0);
    p.setBrush(lit);
    // Filled from the bottom up: half pulled, the lit part is 55 high and runs from y 145 down to
    // the bar's bottom at 200.
    p.drawRect(QRectF(bar.left(), bar.bottom() - bar.height() * pulled, bar.width(),
                      bar.height() * pulled));
  }
  // The sticks: their ring, dead zone, trail and where they are now.
  const struct {
    const char *X, *Y, *Press;
    QPointF Centre;
  } sticks[] = {{"leftx", "lefty", "leftstick", {170, 150}},
                {"rightx", "righty", "rightstick", {370, 240}}};
  for (int s = 0; s < 2; ++s) {
    const auto& st = sticks[s];
    const double r = 40;
    p.setPen(QPen(line, 1.5));
    p.setBrush(pressed(st.Press) ? lit.lighter(160) : idle);
    p.drawEllipse(st.Centre, r, r);
    // FDead is a fraction of the stick's travel, so it scales the ring's radius: 0.1 gives a disc
    // of radius 4. It is drawn before the trail and the dot, which would otherwise be hidden under
    // it.
    if (FDead[s] > 0) {
      p.setPen(Qt::NoPen);
      p.setBrush(pal.color(QPalette::Mid));
      p.drawEllipse(st.Centre, r * FDead[s], r * FDead[s]);
    }
    p.setPen(QPen(lit, 1));
    QPointF last;
    for (std::size_t i = 0; i < FTrail[s].size(); ++i) {
      // Up is negative both in the pad's state and in Qt's coordinates, so Y needs no change of
      // sign.
      const QPointF at = st.Centre + QPointF(FTrail[s][i].first, FTrail[s][i].second) * r;
      // The first point has nothing before it to be joined to.
      if (i) p.drawLine(last, at);
      last = at;
    }
    p.setPen(QPen(line, 1.5));
    p.setBrush(lit);
    p.drawEllipse(st.Centre + QPointF(FState.Axes[st.X], FState.Axes[st.Y]) * r, 7, 7);
  }
  shape("dpup", {220, 205, 20, 24}, false, {});
  shape("dpdown", {220, 251, 20, 24}, false, {});
  shape("dpleft", {194, 230, 24, 20}, false, {});
  shape("dpright", {242, 230, 24, 20}, false, {});
  QFont face = font();
  face.setBold(true);
  p.setFont(face);
  shape("y", {417, 107, 26, 26}, true, FaceMark("y", FType));
  shape("a", {417, 167, 26, 26}, true, FaceMark("a", FType));
  shape("x", {387, 137, 26, 26}, true, FaceMark("x", FType));
  shape("b", {447, 137, 26, 26}, true, FaceMark("b", FType));
  // The face buttons needed the bold font; the labels from here on take the small one again to fit
  // their boxes.
  p.setFont(small);
  shape("back", {240, 125, 20, 16}, true, {});
  shape("start", {340, 125, 20, 16}, true, {});
  shape("guide", {288, 140, 24, 24}, true, {});
  shape("misc1", {292, 172, 16, 12}, false, {});
  shape("touchpad", {255, 72, 90, 34}, false, QStringLiteral("touchpad"));
  shape("paddle1", {400, 316, 40, 14}, false, QStringLiteral("P1"));
  shape("paddle2", {160, 316, 40, 14}, false, QStringLiteral("P2"));
  shape("paddle3", {400, 334, 40, 14}, false, QStringLiteral("P3"));
  shape("paddle4", {160, 334, 40, 14}, false, QStringLiteral("P4"));
}

// Qt::Window makes this a window of its own even with a parent, which still owns and deletes it.
TPadWindow::TPadWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("PadWindow"));
  setWindowTitle(QStringLiteral("Pad view"));
  auto* whole = new QVBoxLayout(this);
  FSource = new QLabel(this);
  FSource->setObjectName(QStringLiteral("lbPadSource"));
  FSource->setWordWrap(true);
  // The label shows mapping names and paths that come from outside, so text that looks like markup
  // must appear as it is.
  FSource->setTextFormat(Qt::PlainText);
  FSource->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* top = new QHBoxLayout;
  top->addWidget(FSource, 1);
  FMake = new QPushButton(QStringLiteral("Make a mapping…"), this);
  FMake->setObjectName(QStringLiteral("btPadMake"));
  FMake->setToolTip(
      QStringLiteral("Press each control as asked: the line for SDL, checked and kept"));
  top->addWidget(FMake);
  whole->addLayout(top);
  auto* row = new QHBoxLayout;
  FView = new TPadView(this);
  row->addWidget(FView, 3);
  FControls = new QTableWidget(0, 3, this);
  FControls->setObjectName(QStringLiteral("twPadControls"));
  FControls->setHorizontalHeaderLabels(
      {QStringLiteral("Games see"), QStringLiteral("SDL's raw"), QStringLiteral("The kernel's")});
  FControls->horizontalHeader()->setStretchLastSection(true);
  FControls->verticalHeader()->hide();
  FControls->setEditTriggers(QAbstractItemView::NoEditTriggers);
  row->addWidget(FControls, 2);
  whole->addLayout(row, 1);
  FTimer = new QTimer(this);
  FTimer->setTimerType(Qt::PreciseTimer);
  FTimer->setInterval(16);  // a display frame
  // The timer is only wired up here. SetMapping starts it, so nothing is polled until there is a
  // mapping to show.
  connect(FTimer, &QTimer::timeout, this, &TPadWindow::Refresh);
  connect(FMake, &QPushButton::clicked, this, &TPadWindow::OpenWorkbench);
  resize(900, 420);
}

TPadWindow::~TPadWindow() = default;

TMapWindow* TPadWindow::OpenWorkbench() {
  // Made on the first call and then used again. It is given the device only here; later changes
  // reach it from Follow and Answered.
  if (!FMap) {
    FMap = new TMapWindow(this);
    connect(FMap, &TMapWindow::Made, this, [this](const QString& line) {
      TMapping made;
      // An empty reason means the line parsed. If it did not, the mapping shown stays as it was.
      if (ParseMapping(line.toStdString(), made).empty())
        SetMapping(made, "the workbench (not yet in any source)", FType);
    });
    // While libSDL2 is asked, SDL's rules give the GUID; its answer follows.
    FMap->Follow(FDevice.Get(), FGuid.empty() && FDevice ? TSdlView{}.GuidOf(FInfo) : FGuid);
  }
  FMap->show();
  FMap->raise();
  return FMap;
}

void TPadWindow::Follow(dinput::IDirectInputDevice8A* device) {
  // Makes any answer still under way an old one: Ask compares this number with the one it took
  // when it started.
  ++FFollowing;
  FAsks = false;
  FDevice.Clear();
  // Refresh does nothing while this is false, so the old mapping is not run over the new device's
  // layout.
  FHasMapping = false;
  FControls->setRowCount(0);
  FTimer->stop();
  dinput::INativeSource* source = device ? dinput::NativeSourceOf(device) : nullptr;
  if (!source) {
    FSource->setText(QStringLiteral("No controller selected"));
    FGuid.clear();
    if (FMap) FMap->Follow(nullptr);
    return;
  }
  // The window takes a reference of its own, so the device lasts as long as it is followed,
  // whatever the caller does with its reference.
  device->AddRef();
  *FDevice.Put() = device;
  FInfo = source->NativeInfo();
  FLayout = SdlLayoutOf(FInfo);
  setWindowTitle(QStringLiteral("Pad view: ") + Q(FInfo.Name));
  // Without a kernel node there is nothing libSDL2 could be asked about, so an empty view is
  // answered at once and FAsks stays false.
  if (!dinput::KernelNodeOf(device)) {
    Answered(TSdlView{});
    return;
  }
  FSource->setText(QStringLiteral("Asking libSDL2 about this controller…"));
  // The workbench follows it at once, with the GUID SDL's rules give.
  if (FMap) FMap->Follow(device, TSdlView{}.GuidOf(FInfo));
  FAsks = true;
  Ask();
}

void TPadWindow::Ask() {
  // One question at a time: an answer for an earlier following asks again.
  if (FWork.Busy()) return;
  // The first function asks and the one it returns deals with the reply. Say pad 1 is being asked
  // about when pad 2 is chosen: Ask returns at once as the work is busy, then the old reply finds
  // 1 against 2 and, with FAsks set, asks again. If no controller was chosen instead, FAsks is
  // false and the reply is dropped.
  FWork.Start([this, following = FFollowing]() -> std::function<void()> {
    TSdlView view = AskSdl();
    return [this, following, view = std::move(view)] {
      if (following == FFollowing)
        Answered(view);
      else if (FAsks)
        Ask();
    };
  });
}

void TPadWindow::Answered(const TSdlView& view) {
  const TSdlJoystick* pad = view.Find(FInfo.Node);
  // The workbench takes SDL's GUID from this answer rather than asking again.
  FGuid = view.GuidOf(FInfo);
  // When the GUID worked out by SDL's rules was right, the workbench is left alone; it is told to
  // follow again only if the answer differs.
  if (FMap && FMap->Guid() != FGuid) FMap->Follow(FDevice.Get(), FGuid);
  // Filled by ParseMapping inside the conditions below, so it is used only past a test that got an
  // empty reason back.
  TMapping applied;
  // A simulated pad's maker's mapping, where there is no device to ask.
  if (!pad && !FInfo.SdlMapping.empty() &&
      ParseMapping(FGuid + "," + FInfo.SdlMapping, applied).empty()) {
    SetMapping(applied, "its maker's (a simulated pad: libSDL2 has no device to be asked about)",
               "");
    return;
  }
  // The order matters: pad is tested for null before it is used, and its text for emptiness before
  // it is parsed. A mapping that does not parse ends up here too.
  if (!pad || !pad->Gamepad || pad->Applies.empty() ||
      !ParseMapping(pad->Applies, applied).empty()) {
    FSource->setText(
        !pad ? QStringLiteral("libSDL2 could not be asked about this controller: no pad view. "
                              "--mapping N says why; --map N makes a mapping.")
             : QStringLiteral("SDL gives this controller to games as a joystick only: no mapping. "
                              "--map N makes one."));
    return;
  }
  // HOME may be unset, and a std::string must not be built from null. With "" the Steam source is
  // left out.
  const char* home = std::getenv("HOME");
  const std::string from = AppliedFrom(*pad, GatherSources("", home ? home : ""));
  SetMapping(applied, from.empty() ? "a source SDL has that this tool does not see" : from,
             pad->Type);
}

void TPadWindow::SetMapping(const TMapping& mapping, const std::string& from,
                            const std::string& type) {
  FMapping = mapping;
  FHasMapping = true;
  FType = type;
  FView->SetNames(type);
  FSource->setText(QStringLiteral("%1 (GUID %2), from %3")
                       .arg(Q(Printable(mapping.Name)), Q(mapping.Guid), Q(Printable(from))));
  // The dead zones: each stick's X flat against its travel.
  double dead[2] = {0, 0};
  // Flat is measured from the centre, and the full range is two such travels, hence the 2: a flat
  // of 16 over 0..255 gives 32 / 255, about 0.125. The binding holds SDL's axis number, so the
  // layout is searched for the kernel code behind it. A stick's X that is not bound to an axis
  // leaves 0, and no dead zone is drawn.
  for (const TBinding& b : mapping.Bindings)
    if (b.Kind == 'a' && (b.Target == "leftx" || b.Target == "rightx"))
      for (const auto& [code, n] : FLayout.Axes)
        if (n == b.Index)
          for (const auto& a : FInfo.Axes)
            if (a.Code == code && a.Max > a.Min)
              dead[b.Target == "rightx"] = 2.0 * a.Flat / (a.Max - a.Min);
  FView->SetDeadZones(dead[0], dead[1]);
  // The rows must exist before setItem fills them. The table owns the items it is given and
  // deletes the ones they replace.
  FControls->setRowCount(static_cast<int>(mapping.Bindings.size()));
  for (std::size_t i = 0; i < mapping.Bindings.size(); ++i) {
    const TBinding& b = mapping.Bindings[i];
    const int row = static_cast<int>(i);
    FControls->setItem(row, 0, new QTableWidgetItem(Q(GameName(TargetText(b), type))));
    FControls->setItem(row, 1, new QTableWidgetItem(Q(SourceText(b))));
    FControls->setItem(row, 2, new QTableWidgetItem(Q(KernelNameOf(FLayout, b.Kind, b.Index))));
  }
  FControls->resizeColumnsToContents();
  FTimer->start();
  // Draws the current state at once instead of waiting for the first tick.
  Refresh();
}

void TPadWindow::Refresh() {
  dinput::INativeSource* source = FDevice ? dinput::NativeSourceOf(FDevice.Get()) : nullptr;
  // A device may be followed without a mapping, while libSDL2 is asked or when it has none, and
  // then there is nothing to work out.
  if (!source || !FHasMapping) return;
  FView->SetState(ApplyMapping(FMapping, NewestRawState(source->Frames(), FInfo, FLayout)));
}

}  // namespace sdl
