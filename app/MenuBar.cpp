/*
 * Builds the main window's menu bar from the actions and callbacks the caller supplies in
 * TMenuEntries, and makes the manual's text out of the --help text. The bar is a child of the
 * window, which deletes it; placing it in a layout is left to the caller.
 */
#include "app/MenuBar.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "app/CommandLine.h"

QMenuBar* MakeMenuBar(QWidget* window, const TMenuEntries& entries) {
  auto* bar = new QMenuBar(window);
  bar->setObjectName(QStringLiteral("mnMain"));
  // Inside the window on every desktop: the client area below it is the
  // form's, laid out as it always was.
  bar->setNativeMenuBar(false);
  QMenu* controller = bar->addMenu(QStringLiteral("&Controller"));
  controller->setObjectName(QStringLiteral("mnController"));
  // addActions leaves the actions with their owner; only those made by addAction below belong to
  // their menu.
  controller->addActions(entries.Controller);
  QMenu* tools = bar->addMenu(QStringLiteral("&Tools"));
  tools->setObjectName(QStringLiteral("mnTools"));
  tools->addActions(entries.Tools);
  tools->addSeparator();
  QAction* snapshots = tools->addAction(QStringLiteral("Snapshot folder"));
  snapshots->setObjectName(QStringLiteral("acSnapshotFolder"));
  // With window as the context object, the connection ends when the window is destroyed.
  QObject::connect(snapshots, &QAction::triggered, window, entries.OpenSnapshotFolder);
  QMenu* help = bar->addMenu(QStringLiteral("&Help"));
  help->setObjectName(QStringLiteral("mnHelp"));
  QAction* manual = help->addAction(QStringLiteral("Manual"));
  manual->setObjectName(QStringLiteral("acManual"));
  manual->setShortcut(QKeySequence::HelpContents);
  // The key also works while another of the program's windows is active.
  manual->setShortcutContext(Qt::ApplicationShortcut);
  QObject::connect(manual, &QAction::triggered, window, entries.ShowManual);
  QAction* about = help->addAction(QStringLiteral("About Tamric axiscope"));
  about->setObjectName(QStringLiteral("acAbout"));
  QObject::connect(about, &QAction::triggered, window, entries.ShowAbout);
  return bar;
}

QString ManualText() { return QString::fromStdString(Usage()); }
