// Text for a Qt widget from the program's own strings. Text from outside (a
// device's name, a file's line) is made printable first: Q(Printable(name)).
#pragma once

#include <QString>
#include <string>

inline QString Q(const std::string& text) { return QString::fromStdString(text); }
