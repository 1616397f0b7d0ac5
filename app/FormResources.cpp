/*
 * Makes the built-in pictures and fonts available and builds the window's font, icon and palette.
 * InitFormResources has to run before the font and icon are used, because WindowFont merely names
 * a family and WindowIcon merely names resource paths. DesignedPalette is independent of both,
 * being made of fixed colours.
 */
#include "app/FormResources.h"

#include <QFontDatabase>
#include <QString>

void InitFormResources() {
  // The linker may drop a static library's resource registration when nothing refers to it; these
  // calls keep it, so that the ":/" paths resolve.
  Q_INIT_RESOURCE(resources);
  Q_INIT_RESOURCE(fonts);
  // The static's initializer runs on the first call alone, so later calls do not add the fonts
  // again. It needs the application object to exist.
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
  // 100 would leave the spacing as it is; at 94, a text 100 pixels wide takes about 94.
  font.setLetterSpacing(QFont::PercentageSpacing, 94);
  return font;
}

QIcon WindowIcon() {
  QIcon icon;
  for (int size : {16, 32, 48, 64, 128, 256})
    icon.addFile(QStringLiteral(":/icon%1.png").arg(size), QSize(size, size));
  return icon;
}

QPalette DesignedPalette() {
  const QColor panel(240, 240, 240);
  const QColor grayText(109, 109, 109);
  QPalette p;
  // Every role below is set for all three groups, as a role left out could still take its colour
  // from the desktop's theme. Disabled differs in the base, text and highlight roles: fields turn
  // panel grey and their text grey.
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    const bool off = g == QPalette::Disabled;
    p.setColor(g, QPalette::Window, panel);
    p.setColor(g, QPalette::Button, panel);
    p.setColor(g, QPalette::Base, off ? panel : QColor(Qt::white));
    p.setColor(g, QPalette::AlternateBase, QColor(245, 245, 245));
    p.setColor(g, QPalette::WindowText, off ? grayText : QColor(Qt::black));
    p.setColor(g, QPalette::Text, off ? grayText : QColor(Qt::black));
    p.setColor(g, QPalette::ButtonText, off ? grayText : QColor(Qt::black));
    p.setColor(g, QPalette::BrightText, Qt::white);
    p.setColor(g, QPalette::PlaceholderText, grayText);
    p.setColor(g, QPalette::Light, Qt::white);
    p.setColor(g, QPalette::Midlight, QColor(227, 227, 227));
    p.setColor(g, QPalette::Mid, QColor(160, 160, 160));
    p.setColor(g, QPalette::Dark, QColor(160, 160, 160));
    p.setColor(g, QPalette::Shadow, QColor(105, 105, 105));
    p.setColor(g, QPalette::Highlight, off ? QColor(204, 204, 204) : QColor(0, 120, 215));
    p.setColor(g, QPalette::HighlightedText, off ? grayText : QColor(Qt::white));
    p.setColor(g, QPalette::ToolTipBase, QColor(255, 255, 225));
    p.setColor(g, QPalette::ToolTipText, Qt::black);
    p.setColor(g, QPalette::Link, QColor(0, 102, 204));
    p.setColor(g, QPalette::LinkVisited, QColor(128, 0, 128));
  }
  return p;
}
