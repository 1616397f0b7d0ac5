// The JPEG encoder: baseline, the quality asked for, the size, decodable.
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <QImage>
#include <csetjmp>
#include <cstdio>

#include "platform/jpeg.h"

namespace {

// The markers of a JPEG stream, and the first luminance quantizer entry.
struct TJpegFacts {
  bool Baseline = false, Progressive = false;
  int Width = 0, Height = 0, Components = 0;
  // -1 until a quantizer table is seen, so that only the first table is taken.
  int FirstQuant = -1;
};

// Walks the segments from marker to marker without decoding; a byte that is not 0xFF where a
// marker should be ends the walk.
TJpegFacts Inspect(const QByteArray& data) {
  TJpegFacts facts;
  const auto* p = reinterpret_cast<const unsigned char*>(data.constData());
  const qsizetype n = data.size();
  // Starts at 2 to step over the start-of-image marker, which has no length.
  for (qsizetype i = 2; i + 4 < n;) {
    if (p[i] != 0xFF) break;
    const int marker = p[i + 1];
    const int length = (p[i + 2] << 8) | p[i + 3];
    // 0xC0 opens a baseline frame and 0xC2 a progressive one. After the length come one byte of
    // sample precision, then the height before the width.
    if (marker == 0xC0 || marker == 0xC2) {
      (marker == 0xC0 ? facts.Baseline : facts.Progressive) = true;
      facts.Height = (p[i + 5] << 8) | p[i + 6];
      facts.Width = (p[i + 7] << 8) | p[i + 8];
      facts.Components = p[i + 9];
    }
    if (marker == 0xDB && facts.FirstQuant < 0) facts.FirstQuant = p[i + 5];
    // Compressed data without a length follows the start of scan, so the walk cannot go on.
    if (marker == 0xDA) break;
    // The length counts its own two bytes but not the two of the marker.
    i += 2 + length;
  }
  return facts;
}

struct TDecodeError {
  // Has to stay the first member: the error handler gets a pointer to it and casts that back to
  // the whole TDecodeError.
  jpeg_error_mgr Base;
  std::jmp_buf Jump;
};

bool Decodes(const QByteArray& data, int width, int height) {
  jpeg_decompress_struct cinfo{};
  TDecodeError err{};
  cinfo.err = jpeg_std_error(&err.Base);
  // libjpeg's own handler ends the process; this one jumps back, so a bad image fails one test
  // only.
  err.Base.error_exit = [](j_common_ptr c) {
    std::longjmp(reinterpret_cast<TDecodeError*>(c->err)->Jump, 1);
  };
  // Set before the first call that can fail. It gives 0 at first and 1 after a jump.
  if (setjmp(err.Jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(data.constData()),
               static_cast<unsigned long>(data.size()));
  jpeg_read_header(&cinfo, TRUE);
  jpeg_start_decompress(&cinfo);
  // The output sizes are known only after jpeg_start_decompress. One row is enough, since the
  // pixels are read but not kept.
  std::vector<unsigned char> row(cinfo.output_width * cinfo.output_components);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW r = row.data();
    jpeg_read_scanlines(&cinfo, &r, 1);
  }
  const bool ok = static_cast<int>(cinfo.output_width) == width &&
                  static_cast<int>(cinfo.output_height) == height;
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return ok;
}

TEST(Jpeg, BaselineColourAtTheAskedQualityAndDecodable) {
  QImage image(924, 591, QImage::Format_RGB32);
  image.fill(Qt::white);
  // The remainder keeps y below the height of 591; the red dots give the encoder colour to store.
  for (int x = 0; x < 924; ++x) image.setPixel(x, (x * 7) % 591, qRgb(255, 0, 0));
  for (int quality : {75, 100}) {
    const QByteArray jpeg = EncodeJpeg(image, quality);
    const TJpegFacts f = Inspect(jpeg);
    EXPECT_TRUE(f.Baseline) << quality;
    EXPECT_FALSE(f.Progressive);
    EXPECT_EQ(f.Width, 924);
    EXPECT_EQ(f.Height, 591);
    EXPECT_EQ(f.Components, 3) << "24-bit colour";
    // libjpeg's scaling of the standard luminance table (first entry 16):
    // quality 75 halves it, quality 100 makes every entry 1.
    EXPECT_EQ(f.FirstQuant, quality == 75 ? 8 : 1);
    EXPECT_TRUE(Decodes(jpeg, 924, 591));
  }
}

}  // namespace
