// "Which games see them…": the doors table in a window. A row per
// controller, physical and virtual, a column per door, each cell coloured
// by seen, not seen or seen twice with the reason beside the table; a pick
// list of this user's running games whose environment the table may take;
// and "Match by echo", which reads the pads while the user presses buttons
// so a virtual pad is matched to the pad it repeats.
//
// libSDL2 is asked in a child and the pads are read for the echo on a
// thread of their own, so the window never waits on either.
#pragma once

#include <QWidget>
#include <atomic>
#include <map>
#include <string>

#include "games/Doors.h"
#include "platform/window_work.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace games {

class TGamesWindow : public QWidget {
  Q_OBJECT
 public:
  explicit TGamesWindow(QWidget* parent = nullptr);
  ~TGamesWindow() override;

  // Gathers again (the controllers, the environments, libSDL2's answers).
  void Refresh();
  // Presses buttons are awaited for `seconds`, then the table is gathered again.
  void MatchByEcho(double seconds);
  const TDoorsTable& Table() const { return FTable; }
  bool Busy() const { return FWork.Busy(); }

 signals:
  void Gathered();  // the table shows a new gathering

 private:
  void Start(double echoSeconds);
  void Show(const TDoorsTable& table, const std::map<std::string, std::string>& mirrors,
            const QString& error);
  void ShowCell(int row, int column);
  void FillGames(const std::vector<TGameProcess>& processes);

  QComboBox* FGames;
  QPushButton* FRefresh;
  QPushButton* FEcho;
  QLabel* FFrom;
  QTableWidget* FGrid;
  QPlainTextEdit* FWhy;
  QPlainTextEdit* FFixes;
  TDoorsTable FTable;
  std::map<std::string, std::string> FMirrors;
  TWindowWork FWork{this};  // last: the job is waited for before the rest goes
};

}  // namespace games
