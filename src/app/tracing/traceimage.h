#pragma once
// Between Qt's images and the tracer's picture type.
#include <QImage>

#include "tracing/bitmaptocontours.h"

namespace cvl {

// The picture the tracer reads from any QImage (any depth, palette or not). Transparent
// parts count as white paper: a letter drawn on a transparent ground traces as the letter,
// not as a filled rectangle.
TTraceImage TraceImageFromQImage(const QImage& image);

// A tracer picture as an RGB32 image (the preview).
QImage QImageFromTraceImage(const TTraceImage& image);

}  // namespace cvl
