// Writing a whole file so that a failed or interrupted write never leaves a
// truncated file nor destroys the previous one: the data goes to a temporary
// file in the same folder, which then replaces the old one.
#pragma once

#include <QByteArray>
#include <QString>

// Raises TAppError naming the file and the system's reason.
void WriteFileSafely(const QString& path, const QByteArray& data);
// The same, returning 0 or the errno of the failure.
int TryWriteFileSafely(const QString& path, const QByteArray& data);
