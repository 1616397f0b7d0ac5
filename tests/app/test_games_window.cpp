// "Which games see them…": the window gathers off its own thread and shows
// a column per door, opened from the main window; closing it while it
// still gathers waits for nothing and leaves nothing running.
#include <QHeaderView>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

#include "WindowFixture.h"
#include "games/GamesWindow.h"

TEST_F(WindowTest, TheDoorsWindowShowsAColumnPerDoorOnceGathered) {
  auto& w = Open();
  w.show();
  w.OpenGames();
  ASSERT_NE(w.FGames, nullptr);
  games::TGamesWindow& doors = *w.FGames;
  QSignalSpy gathered(&doors, &games::TGamesWindow::Gathered);
  ASSERT_TRUE(gathered.count() > 0 || gathered.wait(20000)) << "the table was never gathered";
  auto* grid = doors.findChild<QTableWidget*>();
  ASSERT_NE(grid, nullptr);
  ASSERT_EQ(grid->columnCount(), static_cast<int>(games::kDoors) + 1);
  QStringList heads;
  for (int c = 0; c < grid->columnCount(); ++c) heads << grid->horizontalHeaderItem(c)->text();
  EXPECT_EQ(heads.join(QStringLiteral(" | ")),
            QStringLiteral("Controller | SDL, a plain game | SDL, started by Steam | evdev | "
                           "joydev | Wine | Proton"));
  EXPECT_EQ(grid->rowCount(), static_cast<int>(doors.Table().Rows.size()));
  // A second request opens the same window.
  w.OpenGames();
  EXPECT_EQ(w.FGames, &doors);
  // Gone while gathering: its thread is waited for, its answer dropped.
  auto* busy = new games::TGamesWindow;
  EXPECT_TRUE(busy->Busy());
  delete busy;
}
