#include "core/tables/RtmpVideoCodec.h"

namespace {

struct CodecRow {
    RtmpVideoCodec codec;
    const char* name;
    int metaDataId;
    bool bitrate;
    bool recordable;
};

using C = RtmpVideoCodec;
constexpr CodecRow kCodecs[] = {
    { C::Unset, "Unset", 0, false, false },
    { C::ScreenVideo, "ScreenVideo", 3, false, false },
    { C::H264, "H264", 99, true, true },
    { C::Vp6Alpha, "Vp6Alpha", 5, false, false },
    { C::H264Psnr, "H264Psnr", 99, true, true },
    { C::H264FromRgb, "H264FromRgb", 0, false, true },
    { C::H264PsnrAlt, "H264PsnrAlt", 99, true, true },
};

const CodecRow* findCodec(RtmpVideoCodec codec)
{
    for (const CodecRow& row : kCodecs)
        if (row.codec == codec)
            return &row;
    return nullptr;
}

} // namespace

const char* rtmpVideoCodecName(RtmpVideoCodec codec)
{
    const CodecRow* row = findCodec(codec);
    return row ? row->name : "Unknown";
}

int metaDataVideoCodecId(RtmpVideoCodec codec)
{
    const CodecRow* row = findCodec(codec);
    return row ? row->metaDataId : 0;
}

bool metaDataCarriesBitrate(RtmpVideoCodec codec)
{
    const CodecRow* row = findCodec(codec);
    return row && row->bitrate;
}

bool isRecordableCodec(RtmpVideoCodec codec)
{
    const CodecRow* row = findCodec(codec);
    return row && row->recordable;
}
