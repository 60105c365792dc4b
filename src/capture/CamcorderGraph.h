#pragma once
// Pieces of the DV camcorder and HD camera branches of the capture graph (the branches
// themselves are operations of CGrabBitmap).
#include "platform/dshow/Filter.h"

#include <cstdint>
#include <memory>

class IMpeg2PsiParser;

// IIPDVDec's display resolution on a DV decoder; 0 when the filter has no such interface.
HRESULT setDvDecoderResolution(const std::shared_ptr<Filter>& filter, int resolution);

// The first video stream (type 1 or 2) and the first audio stream (type 3 or 4) of the
// programs, in program and stream order; 0xFFFF when there is none. Every read is checked: a
// failed one ends the walk with its result; a stream whose PID is reserved (below 0x0010),
// the null PID (0x1FFF) or its program's map PID is logged and passed over.
struct HdStreams {
    std::uint16_t videoPid = 0xFFFF, audioPid = 0xFFFF;
    std::uint8_t videoType = 0, audioType = 0;
};
HRESULT readProgramPids(IMpeg2PsiParser& parser, HdStreams& out);
