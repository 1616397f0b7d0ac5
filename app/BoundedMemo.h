// A memo that keeps its newest lines and follows the newest one: a
// chattering button left for days must not fill the memory, and the last
// line stays in sight unless the user scrolled up to read.
#pragma once

#include <QString>

class QPlainTextEdit;

class TBoundedMemo {
 public:
  static constexpr int kLines = 100000;

  // `keepFirstLine`: the memo starts with a line that stays (the Log's
  // empty first line); every line goes below it.
  TBoundedMemo(QPlainTextEdit* memo, bool keepFirstLine);
  void Append(const QString& line);
  void Clear();

 private:
  QPlainTextEdit* FMemo;
  bool FKeepFirstLine;
};
