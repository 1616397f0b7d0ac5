// Where the main window goes and where it was: the stored outer rectangle
// (frame and title bar included) fitted to the desktop, applied to the
// client area once the window manager has told the frame, and the real outer
// rectangle taken at close. The only part of the window that asks the X
// server about rectangles, so the one place where its pixels meet the
// toolkit's.
//
// On Wayland a client cannot place itself and its decorations are its own:
// there the stored position is kept as it was and the size stored is the
// window's own, without decorations, so it comes back the same.
#pragma once

#include <QMargins>
#include <QRect>
#include <memory>
#include <optional>

class QWidget;
class TFrameExtentsWatch;
class TIniFile;

class TWindowPlacement {
 public:
  explicit TWindowPlacement(QWidget& window);
  ~TWindowPlacement();

  // Reads Top, Left, Width and Height of section Main and places the
  // window; the frame is waited for where a window manager will tell it.
  void Restore(TIniFile& ini);
  // The window is closing: the last moment its outer rectangle is known.
  void Closing();
  // Writes the four keys: the real outer rectangle, or when the frame never
  // became known, the values as they were.
  void Store(TIniFile& ini);

 private:
  // A stored rectangle larger than the screens, or with its title bar on no
  // screen (a monitor that is gone), is brought back onto the desktop; one
  // that fits is used exactly as stored.
  QRect FitToDesktop(QRect outer, const QMargins& frame) const;
  void ApplyOuterGeometry(const QMargins& frame);
  void FrameExtentsChanged();
  // The outer rectangle as the screen shows it, when it is known.
  std::optional<QRect> RealOuterGeometry() const;

  QWidget& FWindow;
  bool FPlacesItself = true;      // false where the compositor places windows
  QRect FStored;                  // as read, for what is not to change
  QRect FOuter;                   // the stored outer geometry
  bool FFramesPublished = false;  // a window manager will tell the frame
  bool FFrameKnown = false;       // ... and has told it
  QMargins FFrame;
  std::optional<QRect> FClosedOuter;
  std::optional<QSize> FClosedSize;  // without decorations
  std::unique_ptr<TFrameExtentsWatch> FFrameWatch;
};

// Where a window of `outer` size (frame included) goes beside the main
// window's outer rectangle: to its right where the desktop has room, else to
// its left, else where it overlaps least; always wholly inside `available`
// where it fits (a window larger than the desktop keeps its top-left there).
QPoint PlaceBeside(const QRect& mainOuter, const QSize& outer, const QRect& available);
