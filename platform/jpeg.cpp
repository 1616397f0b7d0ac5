/*
 * Encodes an image into a JPEG held in memory, feeding libjpeg one row at a time; a library error
 * jumps from the error callback back into EncodeJpeg, which cleans up and throws the stored
 * message as an exception.
 */
#include "platform/jpeg.h"

#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/errors.h"

namespace {

struct TErrorManager {
  // Must stay the first member: OnError casts the library's pointer to it back to the whole
  // struct.
  jpeg_error_mgr Base;
  std::jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX];
};

void OnError(j_common_ptr info) {
  auto* err = reinterpret_cast<TErrorManager*>(info->err);
  (*info->err->format_message)(info, err->Message);
  std::longjmp(err->Jump, 1);
}

}  // namespace

QByteArray EncodeJpeg(const QImage& source, int quality) {
  // Gives three bytes per pixel in the order that input_components and JCS_RGB declare below.
  const QImage image = source.convertToFormat(QImage::Format_RGB888);
  jpeg_compress_struct cinfo{};
  TErrorManager err{};
  cinfo.err = jpeg_std_error(&err.Base);
  // The library's default handler would end the process.
  err.Base.error_exit = OnError;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // Nothing with a destructor lives between setjmp and the end of the
  // library's work, so the jump skips no clean-up.
  if (setjmp(err.Jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    throw TAppError(std::string("JPEG error: ") + err.Message);
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(image.width());
  cinfo.image_height = static_cast<JDIMENSION>(image.height());
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    // The address is fetched anew for each row because QImage pads scan lines to a multiple of
    // four bytes.
    JSAMPROW row = const_cast<JSAMPROW>(image.constScanLine(static_cast<int>(cinfo.next_scanline)));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  QByteArray out(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(size));
  std::free(buffer);
  return out;
}
