#pragma once

#include "core/Packet.h"
#include "core/PixelFormat.h"

// Header fields of a frame encoded by the IPP H.264 path.
struct h264ippFrame {
    int32_t ippPayloadSize = 0;
    int32_t ippField1 = 0;
    int32_t ippFrameType = 0;    // compared with ippCodedFrameType by the key-frame rule
    int32_t ippField3 = 0;
    int32_t ippCodedFrameType = 0;
};

// Header fields of a frame encoded by a capture card's own H.264 encoder.
struct h264QTFrame {
    int32_t qtPayloadSize = 0;
    int32_t qtFields[3] = {};
};

// One picture: raw from a source or a processing stage, or encoded (H.264, VP6).
class VideoFrame : public Packet, public h264ippFrame, public h264QTFrame {
public:
    enum Aspect : int { AspectOther = 0, Aspect4x3 = 1, Aspect16x9 = 2 };
    enum SourceKind : int { SourceDesktop = 1, SourceCaptureDevice = 2, SourceGame = 8 };

    // The planes of a YUV12 picture as every stage stores them: luma rows of stride bytes, then
    // the two chroma planes, each (height + 1) / 2 rows of (stride + 1) / 2 bytes.
    struct I420Planes {
        uint8_t* y = nullptr;
        uint8_t* u = nullptr;
        uint8_t* v = nullptr;
        int yPitch = 0;
        int chromaPitch = 0;
    };
    // Bytes of a YUV12 picture of this size with rows of the width.
    static int i420Bytes(int width, int height);

    VideoFrame(int length, int tag, PacketMemoryAllocator* allocator = nullptr);
    // Packet copy of source (its bytes only when length is 0) with the whole picture header;
    // a null source gives a zero header.
    VideoFrame(const VideoFrame* source, int length, PacketMemoryAllocator* allocator);
    ~VideoFrame() override;

    std::string formatName() const;
    int bitsPerPixel() const;
    // Aspect code from width / height: 1 within 0.01 of 4/3, else 2 within 0.01 of 16/9, else 0.
    void setAspectRatio(double ratio);
    // H264IPP: the two frame-type fields differ; H264VSOFTS: the key flag; otherwise false.
    bool isEncodedKeyFrame() const;
    // The planes of this YUV12 picture; false (planes left empty) for another format, a size of
    // zero, a stride below the width or a buffer shorter than the planes.
    bool i420Planes(I420Planes& planes) const;

    uint8_t keyFrame = 0;
    int pixelFormat = PixelNone;
    int sourceKind = 0;
    int layout3D = 0; // 0 none, 1 side by side left first, 2 stacked left on top, 3, 4 right first
    int width = 0;
    int height = 0;
    int stride = 0;          // bytes per line
    uint8_t bottomUp = 0;    // the bottom line is stored first
    int furtherInt = 0;
    int sourceId = 0;        // capture device index, 31 for desktop and game pictures
    uint8_t placeholder = 0; // the no-signal picture instead of a device picture
    int aspect = AspectOther;

private:
    void copyPictureHeader(const VideoFrame& source);
};
