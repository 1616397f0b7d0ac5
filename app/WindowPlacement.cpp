#include "app/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

#include "app/FrameExtents.h"
#include "platform/profile.h"

namespace {

const QString kSection = QStringLiteral("Main");

}  // namespace

TWindowPlacement::TWindowPlacement(QWidget& window) : FWindow(window) {}
TWindowPlacement::~TWindowPlacement() = default;

void TWindowPlacement::Restore(TIniFile& ini) {
  const int top = ini.ReadInteger(kSection, QStringLiteral("Top"), 0);
  const int left = ini.ReadInteger(kSection, QStringLiteral("Left"), 0);
  const int width = ini.ReadInteger(kSection, QStringLiteral("Width"), 943);
  const int height = ini.ReadInteger(kSection, QStringLiteral("Height"), 685);
  FStored = QRect(left, top, width, height);
  FOuter = FitToDesktop(FStored, QMargins());
  FPlacesItself = !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
  if (!FPlacesItself) {
    // The size is the window's own; where it goes is the compositor's.
    FWindow.resize(FOuter.size());
    return;
  }
  // Until the window manager tells the frame (after mapping), the client
  // gets the outer size; FrameExtentsChanged corrects it.
  FFramesPublished = WindowManagerReportsFrames();
  if (FFramesPublished)
    FFrameWatch = std::make_unique<TFrameExtentsWatch>(FWindow, [this] { FrameExtentsChanged(); });
  FWindow.winId();  // the native window exists, so the frame margins it has are known
  ApplyOuterGeometry(FWindow.windowHandle() ? FWindow.windowHandle()->frameMargins() : QMargins());
}

void TWindowPlacement::Closing() {
  if (!FPlacesItself) {
    FClosedSize = FWindow.size();
    return;
  }
  if (const auto outer = RealOuterGeometry()) FClosedOuter = *outer;
}

void TWindowPlacement::Store(TIniFile& ini) {
  // Only a rectangle that really was the outer one is stored; when the
  // frame never became known the stored values stay as they were.
  if (!FPlacesItself) {
    const QSize size = FWindow.isVisible() ? FWindow.size() : FClosedSize.value_or(FStored.size());
    ini.WriteInteger(kSection, QStringLiteral("Top"), FStored.y());
    ini.WriteInteger(kSection, QStringLiteral("Left"), FStored.x());
    ini.WriteInteger(kSection, QStringLiteral("Width"), size.width());
    ini.WriteInteger(kSection, QStringLiteral("Height"), size.height());
    return;
  }
  std::optional<QRect> outer = RealOuterGeometry();
  if (!outer) outer = FClosedOuter;
  const QRect frame = outer.value_or(FOuter);
  ini.WriteInteger(kSection, QStringLiteral("Top"), frame.y());
  ini.WriteInteger(kSection, QStringLiteral("Left"), frame.x());
  ini.WriteInteger(kSection, QStringLiteral("Width"), frame.width());
  ini.WriteInteger(kSection, QStringLiteral("Height"), frame.height());
}

QRect TWindowPlacement::FitToDesktop(QRect outer, const QMargins& frame) const {
  const QList<QScreen*> screens = QGuiApplication::screens();
  if (screens.isEmpty()) return outer;
  const QRect desktop = screens.front()->availableVirtualGeometry();
  outer.setWidth(std::clamp(outer.width(), 1, std::max(desktop.width(), 1)));
  outer.setHeight(std::clamp(outer.height(), 1, std::max(desktop.height(), 1)));
  const QRect titleBar(outer.topLeft(), QSize(outer.width(), std::max(frame.top(), 8)));
  for (QScreen* s : screens)
    if (s->availableGeometry().intersects(titleBar)) return outer;
  const QRect home = QGuiApplication::primaryScreen()->availableGeometry();
  outer.moveTo(
      std::clamp(outer.x(), home.left(), std::max(home.left(), home.right() + 1 - outer.width())),
      std::clamp(outer.y(), home.top(), std::max(home.top(), home.bottom() + 1 - outer.height())));
  return outer;
}

void TWindowPlacement::ApplyOuterGeometry(const QMargins& frame) {
  // The client rectangle is placed, never the frame: placing the frame
  // relies on the toolkit's idea of the frame, which lags behind the window
  // manager.
  if (QWindow* w = FWindow.windowHandle()) (void)w->frameMargins();  // refreshed now
  FWindow.setGeometry(QRect(FOuter.topLeft() + QPoint(frame.left(), frame.top()),
                            QSize(std::max(FOuter.width() - frame.left() - frame.right(), 1),
                                  std::max(FOuter.height() - frame.top() - frame.bottom(), 1))));
}

void TWindowPlacement::FrameExtentsChanged() {
  const std::optional<QMargins> frame = PublishedFrameExtents(FWindow);
  if (!frame) return;
  FFrame = *frame;
  if (FFrameKnown) return;
  // The first time the window manager tells the frame: now the stored outer
  // rectangle can be given its client size.
  FFrameKnown = true;
  FOuter = FitToDesktop(FOuter, FFrame);
  ApplyOuterGeometry(FFrame);
}

std::optional<QRect> TWindowPlacement::RealOuterGeometry() const {
  if (!FFramesPublished) return FWindow.frameGeometry();  // no window manager's frame to wait for
  if (!FFrameKnown || !FWindow.isVisible()) return std::nullopt;
  const std::optional<QRect> client = ClientRectOnScreen(FWindow);
  if (!client) return std::nullopt;
  return client->marginsAdded(FFrame);
}

QPoint PlaceBeside(const QRect& mainOuter, const QSize& outer, const QRect& available) {
  const auto inside = [&](QPoint p) {
    p.setX(std::max(available.left(), std::min(p.x(), available.right() + 1 - outer.width())));
    p.setY(std::max(available.top(), std::min(p.y(), available.bottom() + 1 - outer.height())));
    return p;
  };
  const int top = mainOuter.top();
  if (mainOuter.right() + 1 + outer.width() <= available.right() + 1)
    return inside({mainOuter.right() + 1, top});
  if (mainOuter.left() - outer.width() >= available.left())
    return inside({mainOuter.left() - outer.width(), top});
  // No room on either side: against the side with more of it.
  const int right = available.right() + 1 - (mainOuter.right() + 1);
  const int left = mainOuter.left() - available.left();
  return inside({right >= left ? available.right() + 1 - outer.width() : available.left(), top});
}
