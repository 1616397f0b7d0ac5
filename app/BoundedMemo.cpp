#include "app/BoundedMemo.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

TBoundedMemo::TBoundedMemo(QPlainTextEdit* memo, bool keepFirstLine)
    : FMemo(memo), FKeepFirstLine(keepFirstLine) {
  // A memo is an ordinary stop of the form's tab order.
  FMemo->setTabChangesFocus(true);
  // The toolkit's own limit drops the first line too, so it serves only a
  // memo without one to keep.
  if (!FKeepFirstLine) FMemo->setMaximumBlockCount(kLines);
}

void TBoundedMemo::Append(const QString& line) {
  if (!FKeepFirstLine) {
    FMemo->appendPlainText(line);  // follows the newest line by itself
    return;
  }
  QScrollBar* bar = FMemo->verticalScrollBar();
  const bool following = bar->value() == bar->maximum();
  QTextDocument* doc = FMemo->document();
  QTextCursor end(doc);
  end.movePosition(QTextCursor::End);
  end.insertBlock();
  end.insertText(line);
  if (doc->blockCount() > kLines + 1) {
    QTextCursor oldest(doc->findBlockByNumber(1));
    oldest.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
    oldest.removeSelectedText();
  }
  if (following) bar->setValue(bar->maximum());
}

void TBoundedMemo::Clear() { FMemo->clear(); }
