#include "app/FormResources.h"

#include <QFontDatabase>
#include <QString>

void InitFormResources() {
  Q_INIT_RESOURCE(resources);
  Q_INIT_RESOURCE(fonts);
  static const bool fontsAdded = [] {
    for (const char* file :
         {":/fonts/DejaVuSansCondensed.ttf", ":/fonts/DejaVuSansCondensed-Bold.ttf"})
      QFontDatabase::addApplicationFont(QLatin1String(file));
    return true;
  }();
  (void)fontsAdded;
}

QFont WindowFont() {
  QFont font(QStringLiteral("DejaVu Sans Condensed"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(11);
  font.setLetterSpacing(QFont::PercentageSpacing, 94);
  return font;
}

QIcon WindowIcon() {
  QIcon icon;
  for (int size : {16, 32, 64})
    icon.addFile(QStringLiteral(":/icon%1.png").arg(size), QSize(size, size));
  return icon;
}
