#pragma once

// The values of a level's rtmp_video_codec setting, as stored in the level files, and what
// each one means for the stream's metadata and the recording.
enum class RtmpVideoCodec : int {
    Unset = 200,         // a mux slot before a level gave it its codec
    ScreenVideo = 201,   // metadata codec 3
    H264 = 202,          // metadata codec 99 with the H.264 bitrate; recordable
    Vp6Alpha = 203,      // metadata codec 5
    H264Psnr = 206,      // as H264, and the quality measurement may run
    H264FromRgb = 207,   // as H264, the pictures reach the encoders in RGB (no second pass)
    H264PsnrAlt = 208,   // as H264Psnr
};

// The enumerator name ("H264FromRgb"), or "Unknown" for a value outside the family.
const char* rtmpVideoCodecName(RtmpVideoCodec codec);

// The video codec code of the stream's metadata for a setting (0 for a value that has none),
// and whether the metadata carries the H.264 bitrate as its video data rate.
int metaDataVideoCodecId(RtmpVideoCodec codec);
bool metaDataCarriesBitrate(RtmpVideoCodec codec);

// Whether a profile with this codec may be saved to a file.
bool isRecordableCodec(RtmpVideoCodec codec);

// The audio codec code of the stream's metadata: AAC.
inline constexpr int kMetaDataAudioCodecAac = 99;
