// The menu bar above the main window's client area, the conventional one
// of a desktop program: Controller (the feature windows of the selected
// controller), Tools (every controller at once, which games see them, the
// snapshot folder) and Help (the manual, About). Each feature window's
// entry is the one action of the window's table, so its shortcut is the
// same in the menu, in the context menus and in every window of the
// program.
#pragma once

#include <QList>
#include <QString>
#include <functional>

class QAction;
class QMenuBar;
class QWidget;

struct TMenuEntries {
  QList<QAction*> Controller;  // Details, Pad view, bench, stick test, report
  QList<QAction*> Tools;       // All controllers, Which games see them
  std::function<void()> OpenSnapshotFolder;
  std::function<void()> ShowManual;
  std::function<void()> ShowAbout;
};

QMenuBar* MakeMenuBar(QWidget* window, const TMenuEntries& entries);

// The manual as the program says it: what --help prints, a line each.
QString ManualText();
