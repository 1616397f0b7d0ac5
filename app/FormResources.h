// The form's resources: the logo, the window icon and the window's font,
// built into the program.
#pragma once

#include <QFont>
#include <QIcon>

// Registers the pictures and the font (they live in a static library); once.
void InitFormResources();

// Tahoma is not on Linux. DejaVu Sans Condensed at 11 pixels, set a little
// tighter, has Tahoma's heights and fits every text in its designed box; the
// program carries it, so no machine shows another font.
QFont WindowFont();

QIcon WindowIcon();
