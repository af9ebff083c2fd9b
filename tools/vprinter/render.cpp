#include "tools/vprinter/render.h"

#include <cstdio>

namespace vp {

bool RenderToPng(const Bytes&, int, const std::string&) {
    fprintf(stderr, "vprinter: --png is not available yet\n");
    return false;
}

}  // namespace vp
