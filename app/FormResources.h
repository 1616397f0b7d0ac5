// The form's resources: the logo, the window icon and the window's font,
// built into the program.
#pragma once

#include <QFont>
#include <QIcon>
#include <QPalette>

// Registers the pictures and the font (they live in a static library); once.
void InitFormResources();

// Tahoma is not on Linux. DejaVu Sans Condensed at 11 pixels, set a little
// tighter, has Tahoma's heights and fits every text in its designed box; the
// program carries it, so no machine shows another font.
QFont WindowFont();

QIcon WindowIcon();

// The main window's look is designed: its readouts' colours (black, navy,
// blue, teal, magenta) on a light grey panel and the chart on white. It keeps
// this light palette whatever the desktop's theme, so every colour keeps its
// designed contrast; the other windows follow the desktop.
QPalette DesignedPalette();
