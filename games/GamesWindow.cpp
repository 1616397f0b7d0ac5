/*
 * Shows a table of controllers against doors and explains the cell picked. The constructor builds
 * the widgets and starts a first gathering; the two buttons and the pick list start later ones.
 * Refresh and MatchByEcho both lead to Start, which copies what the job needs, runs the slow work
 * through FWork and hands back a function that refills the pick list and calls Show. Show keeps
 * the table in FTable and the echo matches in FMirrors, so a plain refresh reuses earlier matches
 * and ShowCell can answer from the stored table without asking anything again.
 */
#include "games/GamesWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include "games/Echo.h"
#include "games/GamesCommand.h"
#include "platform/qtext.h"
#include "platform/text.h"

namespace games {
namespace {

// The cell's colour, readable on light and dark styles alike: a tint over
// the base colour rather than a colour of its own.
QColor Tint(ESeen seen, const QColor& base) {
  QColor tint;
  switch (seen) {
    case ESeen::Seen: tint = QColor(40, 160, 60); break;
    case ESeen::NotSeen: tint = QColor(200, 50, 50); break;
    case ESeen::Twice: tint = QColor(230, 150, 20); break;
    case ESeen::Unknown: return base;
  }
  // The tint weighs 35 % and the base 65 %. On a white base, Seen gives red 0.65 + 0.35 * 40/255,
  // about 0.70, and in all roughly (180, 222, 187): a pale green that leaves dark text legible.
  const double a = 0.35;
  return QColor::fromRgbF(base.redF() * (1 - a) + tint.redF() * a,
                          base.greenF() * (1 - a) + tint.greenF() * a,
                          base.blueF() * (1 - a) + tint.blueF() * a);
}

}  // namespace

TGamesWindow::TGamesWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setWindowTitle(QStringLiteral("Which games see them"));
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(QStringLiteral("As seen by:"), this));
  FGames = new QComboBox(this);
  // A game's command line may be long: the list keeps its width.
  FGames->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  FGames->setMinimumContentsLength(24);
  top->addWidget(FGames, 1);
  FRefresh = new QPushButton(QStringLiteral("Look again"), this);
  FEcho = new QPushButton(QStringLiteral("Match by echo"), this);
  FEcho->setToolTip(QStringLiteral(
      "Press buttons on each pad for 10 s: a virtual pad that repeats a press is matched "
      "to the pad pressed"));
  top->addWidget(FRefresh);
  top->addWidget(FEcho);
  layout->addLayout(top);
  FFrom = new QLabel(this);
  FFrom->setWordWrap(true);
  FFrom->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(FFrom);
  // The splitter takes the three widgets below in the order they are created with it as parent, so
  // the stretch indices 0, 1 and 2 further down mean grid, reason and fixes. Reordering the
  // creations would shift the factors.
  auto* split = new QSplitter(Qt::Vertical, this);
  FGrid = new QTableWidget(0, static_cast<int>(kDoors) + 1, split);
  QStringList heads{QStringLiteral("Controller")};
  // Column 0 names the controller, so door d stands in column d + 1. Show fills the cells by the
  // same shift and ShowCell undoes it; the three must change together.
  for (std::size_t d = 0; d < kDoors; ++d)
    heads << QString::fromUtf8(DoorName(static_cast<EDoor>(d)));
  FGrid->setHorizontalHeaderLabels(heads);
  FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  FGrid->setSelectionBehavior(QAbstractItemView::SelectItems);
  FGrid->verticalHeader()->setVisible(false);
  FGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  FGrid->horizontalHeader()->setStretchLastSection(true);
  FWhy = new QPlainTextEdit(split);
  FWhy->setReadOnly(true);
  FWhy->setPlaceholderText(QStringLiteral("Pick a cell: why it is seen, or not"));
  FFixes = new QPlainTextEdit(split);
  FFixes->setReadOnly(true);
  FFixes->setPlaceholderText(QStringLiteral("Nothing to change"));
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 1);
  split->setStretchFactor(2, 2);
  layout->addWidget(split, 1);
  connect(FRefresh, &QPushButton::clicked, this, [this] { Refresh(); });
  connect(FEcho, &QPushButton::clicked, this, [this] { MatchByEcho(10); });
  // The activated signal comes from the user's choice, not from setCurrentIndex. FillGames can
  // therefore rebuild the list after a gathering without setting off another one.
  connect(FGames, &QComboBox::activated, this, [this] { Refresh(); });
  connect(FGrid, &QTableWidget::currentCellChanged, this,
          [this](int row, int column) { ShowCell(row, column); });
  // Within the screen, frame included, at any scale.
  QSize size(1100, 560);
  if (const QScreen* on = parent ? parent->screen() : screen())
    size = size.boundedTo(on->availableGeometry().size() - QSize(40, 80));
  // On a screen with 1024 x 768 available, the bound is 984 x 688 and the window opens at 984 x
  // 560.
  resize(size);
  // The list needs its first entry before Refresh, since Start reads the chosen pid from it. The
  // running games are added when the first job ends.
  FillGames({});
  Refresh();
}

// The job's functions hold this window's pointer and write to its label, so the work is stopped
// before members and child widgets are destroyed.
TGamesWindow::~TGamesWindow() { FWork.Stop(); }

void TGamesWindow::FillGames(const std::vector<TGameProcess>& processes) {
  // The choice is remembered by pid, not by position, because the list is rebuilt and processes
  // come and go. On an empty list the missing data reads as 0, which is also the first entry's
  // value.
  const int pid = FGames->currentData().toInt();
  FGames->clear();
  FGames->addItem(QStringLiteral("a plain game, and a game Steam starts"), 0);
  for (const TGameProcess& p : processes)
    FGames->addItem(
        QStringLiteral("%1 %2%3")
            .arg(p.Pid)
            .arg(Q(p.Command))
            .arg(p.SteamGame.empty() ? QString()
                                     : QStringLiteral(" (Steam game %1)").arg(Q(p.SteamGame))),
        p.Pid);
  const int at = FGames->findData(pid);
  // A pid no longer in the list gives -1 from findData, and the choice falls back to the first
  // entry.
  FGames->setCurrentIndex(at < 0 ? 0 : at);
}

void TGamesWindow::Refresh() { Start(0); }

void TGamesWindow::MatchByEcho(double seconds) { Start(seconds); }

void TGamesWindow::Start(double echoSeconds) {
  // One job at a time: a request made while another runs is dropped, not queued.
  if (Busy()) return;
  FRefresh->setEnabled(false);
  FEcho->setEnabled(false);
  FFrom->setText(echoSeconds > 0 ? QStringLiteral("Opening the pads…")
                                 : QStringLiteral("Asking libSDL2…"));
  // Widgets may be touched on the window's thread alone, so the pid is read and the matches are
  // copied here, before the job starts. The job works on its own copies.
  const int pid = FGames->currentData().toInt();
  std::map<std::string, std::string> mirrors = FMirrors;
  FWork.Start([this, pid, echoSeconds, mirrors]() mutable -> std::function<void()> {
    // Inside this class the bare name MatchByEcho would find the member, which calls Start; the
    // games:: prefix reaches the free function that reads the pads. Its result replaces the
    // earlier matches instead of being merged with them.
    if (echoSeconds > 0) {
      // The prompt once every pad is open: a press before would be lost.
      mirrors = games::MatchByEcho(
          FindGameControllers(), echoSeconds, [this] { return FWork.Stopping(); },
          [this, echoSeconds] {
            FWork.Post([this, echoSeconds] {
              FFrom->setText(QStringLiteral("Press a button on each pad, a few times, within %1 s…")
                                 .arg(echoSeconds));
            });
          });
      if (!FWork.Stopping())
        FWork.Post([this] { FFrom->setText(QStringLiteral("Asking libSDL2…")); });
    }
    TDoorsInput in;
    std::string error;
    TDoorsTable table;
    // When GatherDoors fails, the table stays empty and the error is filled; Show then prints the
    // error and ignores the table.
    if (!FWork.Stopping() && GatherDoors(pid, mirrors, in, error)) table = BuildDoors(in);
    // Every process's environment is read for the pick list: here, not on
    // the window's thread, where the poll pass runs.
    const std::vector<TGameProcess> processes =
        FWork.Stopping() ? std::vector<TGameProcess>() : FindGameProcesses();
    // The results are captured by value, as the job's locals are gone by the time this runs. It
    // changes widgets, so it belongs on the window's thread.
    return [this, table, mirrors, error, processes] {
      FillGames(processes);
      Show(table, mirrors, Q(error));
    };
  });
}

void TGamesWindow::Show(const TDoorsTable& table, const std::map<std::string, std::string>& mirrors,
                        const QString& error) {
  // Start disabled both buttons; they come back before the error test so that a failed gathering
  // can be tried again.
  FRefresh->setEnabled(true);
  FEcho->setEnabled(true);
  // On failure the previous table, matches and grid stay as they were, and Gathered is not
  // emitted.
  if (!error.isEmpty()) {
    FFrom->setText(error);
    return;
  }
  // Stored before the grid is touched: changing rows or the current cell can call ShowCell through
  // currentCellChanged, and it must look in the new table.
  FTable = table;
  FMirrors = mirrors;
  QString from = table.SdlVersion.empty()
                     ? QStringLiteral("libSDL2 could not be asked: the SDL doors are not known.\n")
                     : QStringLiteral(
                           "SDL's doors asked of libSDL2 %1 in a child, its HIDAPI drivers off: "
                           "every pad read "
                           "through its event node.\n")
                           .arg(Q(table.SdlVersion));
  from += QStringLiteral("%1: %2\n%3: %4")
              .arg(QString::fromUtf8(DoorName(EDoor::SdlPlain)), Q(table.PlainFrom),
                   QString::fromUtf8(DoorName(EDoor::SdlSteam)), Q(table.SteamFrom));
  if (table.Rows.empty())
    from += QStringLiteral("\nNo game controller is plugged in.");
  else if (mirrors.empty())
    from += QStringLiteral("\nNo virtual pad matched by echo yet.");
  FFrom->setText(from);
  const QColor base = palette().color(QPalette::Base);
  FGrid->setRowCount(static_cast<int>(table.Rows.size()));
  for (int r = 0; r < static_cast<int>(table.Rows.size()); ++r) {
    const TDoorRow& row = table.Rows[static_cast<std::size_t>(r)];
    const TGameController& c = row.Controller;
    // The four texts go in through a single arg call, which fills all places in one pass. A
    // controller whose name contains %1 is thus shown as it is.
    QString who = QStringLiteral("%1  %2  %3%4")
                      .arg(Q(c.Node), Q(Printable(c.Name)), Q(VidPid(c.Vendor, c.Product)),
                           c.SteamVirtualPad() ? QStringLiteral("  Steam's virtual pad")
                           : c.Virtual         ? QStringLiteral("  virtual")
                                               : QString());
    if (!row.Repeats.empty()) who += QStringLiteral(", repeats %1").arg(Q(row.Repeats));
    // The grid takes ownership of the item and deletes the one it replaces, so repeated gatherings
    // need no clearing first.
    FGrid->setItem(r, 0, new QTableWidgetItem(who));
    for (std::size_t d = 0; d < kDoors; ++d) {
      const TCell& cell = row.Cells[d];
      auto* item = new QTableWidgetItem(QString::fromUtf8(SeenWord(cell.Seen)));
      item->setToolTip(Q(cell.Why));
      item->setBackground(Tint(cell.Seen, base));
      FGrid->setItem(r, static_cast<int>(d) + 1, item);
    }
  }
  QString fixes;
  for (const std::string& f : table.Fixes)
    fixes += QStringLiteral("• ") + Q(f) + QStringLiteral("\n\n");
  // Trimming drops the blank lines after the last fix. With no fixes the text is empty and the
  // placeholder appears instead.
  FFixes->setPlainText(fixes.trimmed());
  // The first pad's first door answers until the user picks another cell.
  if (FGrid->currentColumn() < 1 && FGrid->rowCount() > 0) FGrid->setCurrentCell(0, 1);
  // Called directly because currentCellChanged stays silent when the same cell remains current,
  // while its reason may have changed with the new table.
  ShowCell(FGrid->currentRow(), FGrid->currentColumn());
  emit Gathered();
}

void TGamesWindow::ShowCell(int row, int column) {
  // Column 0 holds the controller, not a door, and -1 means no current cell; both clear the
  // reason. The row is checked against the stored table, not the grid, as the two can differ in
  // length while Show is refilling.
  if (row < 0 || row >= static_cast<int>(FTable.Rows.size()) || column < 1) {
    FWhy->clear();
    return;
  }
  const TDoorRow& r = FTable.Rows[static_cast<std::size_t>(row)];
  const TCell& cell = r.Cells[static_cast<std::size_t>(column - 1)];
  FWhy->setPlainText(QStringLiteral("%1, %2: %3 — %4")
                         .arg(Q(r.Controller.Node),
                              QString::fromUtf8(DoorName(static_cast<EDoor>(column - 1))),
                              QString::fromUtf8(SeenWord(cell.Seen)), Q(cell.Why)));
}

}  // namespace games
