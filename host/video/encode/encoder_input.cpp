#include "video/encode/encoder_input.h"

namespace orvane {

const char* EncoderInputFormatName(EncoderInputFormat format) {
  switch (format) {
    case EncoderInputFormat::kNv12:
      return "NV12";
    case EncoderInputFormat::kArgb32:
      return "ARGB32";
    case EncoderInputFormat::kRgb32:
      return "RGB32";
  }
  return "?";
}

}  // namespace orvane
