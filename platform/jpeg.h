// Baseline JPEG encoding with libjpeg: 24-bit colour, the library's default
// settings except the quality.
#pragma once

#include <QByteArray>
#include <QImage>

// Raises TAppError when the library fails.
QByteArray EncodeJpeg(const QImage& image, int quality);
