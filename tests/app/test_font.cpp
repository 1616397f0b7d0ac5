// The window carries its own font: on a machine with no fonts at all (the
// test runs with a font configuration that lists none) every designed box
// still shows its whole text in DejaVu Sans Condensed.
#include <QCheckBox>
#include <QFontInfo>
#include <QStyle>
#include <QStyleOptionButton>

#include "WindowFixture.h"

namespace {

TEST_F(WindowTest, EveryBoxShowsItsWholeTextWithoutSystemFonts) {
  Open();
  window->show();
  for (QWidget* w : {static_cast<QWidget*>(window->ui->CheckBox1), Find<QWidget>("lbAx1"),
                     Find<QWidget>("lbStatus"), static_cast<QWidget*>(window->ui->cbContrDelta)})
    EXPECT_EQ(QFontInfo(w->font()).family(), QStringLiteral("DejaVu Sans Condensed"))
        << w->objectName().toStdString();
  // "Screenshoot" in its 81-pixel box, values in their 30-pixel labels.
  for (QCheckBox* box : {window->ui->CheckBox1, window->ui->cbContrDelta}) {
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = box->text();
    const QRect room = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
    EXPECT_LE(box->fontMetrics().horizontalAdvance(box->text()), room.width())
        << box->text().toStdString();
  }
  for (int n = 1; n <= 8; ++n) {
    auto* value = Find<QLabel>(QStringLiteral("lbAx%1").arg(n));
    EXPECT_LE(value->fontMetrics().horizontalAdvance(QStringLiteral("65535")), value->width()) << n;
  }
}

}  // namespace
