/*
 * Converts between QImage and the tracer's TTraceImage, packing each pixel as 0xRRGGBB; an empty
 * or null input gives an empty result in either direction.
 */
#include "tracing/traceimage.h"

namespace cvl {

TTraceImage TraceImageFromQImage(const QImage& image) {
  if (image.isNull() || image.width() <= 0 || image.height() <= 0) return {};
  // Premultiplied ARGB over white: c + (255 - a), per channel.
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  TTraceImage out(argb.width(), argb.height());
  for (int y = 0; y < argb.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    for (int x = 0; x < argb.width(); ++x) {
      const QRgb p = line[x];
      const int paper = 255 - qAlpha(p);
      // Premultiplied channels never exceed alpha, so each sum stays within 255. Example: red at
      // alpha 128 is stored as (128, 0, 0); paper 127 gives (255, 127, 127), and a fully
      // transparent pixel becomes white.
      const uint32_t r = static_cast<uint32_t>(qRed(p) + paper), g = static_cast<uint32_t>(qGreen(p) + paper),
                     b = static_cast<uint32_t>(qBlue(p) + paper);
      out.SetPixel(x, y, (r << 16) | (g << 8) | b);
    }
  }
  return out;
}

QImage QImageFromTraceImage(const TTraceImage& image) {
  if (image.IsEmpty()) return {};
  QImage out(image.Width, image.Height, QImage::Format_RGB32);
  for (int y = 0; y < image.Height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    // RGB32 needs 0xFF in the top byte, so the tracer's 0xRRGGBB value is made opaque.
    for (int x = 0; x < image.Width; ++x) line[x] = 0xFF000000u | image.Pixel(x, y);
  }
  return out;
}

}  // namespace cvl
