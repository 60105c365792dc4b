#pragma once
// The swscale filter that does what our scaler does for a size change, for the benchmarks that
// set ffmpeg's scaling against ours.
#include "video/kernels/Scale.h"

#include <string>

namespace benchsws {

inline std::string filterFor(int sw, int sh, int dw, int dh)
{
    switch (kernels::chooseScaleFilter(sw, sh, dw, dh, kernels::kScaleAllowEnlarging | kernels::kScaleAllowReducing)) {
    case kernels::ScaleFilter::Nearest: return "neighbor";
    case kernels::ScaleFilter::Bilinear: return "bilinear";
    default: return "bicubic"; // three and four taps: bicubic's four is the nearest
    }
}

} // namespace benchsws
