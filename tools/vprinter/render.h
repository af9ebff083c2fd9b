// Picture of the paper a thermal printer would have produced.
#pragma once
#include <string>

#include "tools/vprinter/escpos.h"

namespace vp {

// Draws the stream on 80 mm (576 dots) or 58 mm (384 dots) paper and writes
// a PNG. Returns false (with a message on stderr) when it cannot.
bool RenderToPng(const Bytes& stream, int paperMm, const std::string& path);

}  // namespace vp
