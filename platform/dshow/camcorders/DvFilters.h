#pragma once
// "DV Splitter": one interleaved DV stream into its DV video (each frame passed on whole) and
// its PCM sound (read out of the frame's audio blocks). "DV Video Decoder": DV frames to
// bottom-up 24-bit RGB at the display resolution chosen through IIPDVDec.
#include "platform/dshow/LibavVideoDecoder.h"
#include "platform/dshow/camcorders/CamcorderTypes.h"

#include <vector>

class DvSplitter : public Filter {
public:
    DvSplitter();
    HRESULT checkInputType(const Pin& pin, const AM_MEDIA_TYPE& mt) const override;
    HRESULT onConnect(Pin& pin, const AM_MEDIA_TYPE& mt) override;
    void outputTypes(const Pin& pin, std::vector<MediaType>& out) const override;
    HRESULT receive(Pin& pin, MediaSample& sample) override;
    long audioFramesRead() const { return m_audioFrames; }

private:
    bool m_pal = false;
    int m_rate = 48000;
    MediaSample m_audio;
    bool m_audioTypeSent = false;
    std::vector<std::uint8_t> m_pcm;
    long m_audioFrames = 0;
};

// The 16-bit interleaved sound of one DV frame; false when the frame carries none that can be
// read. `channels` and `rate` say what it holds.
bool readDvFrameAudio(const std::uint8_t* frame, std::size_t length, std::vector<std::uint8_t>& pcm, int& channels,
                      int& rate);

class DvVideoDecoder : public LibavVideoDecoder, public IIPDVDec {
public:
    DvVideoDecoder();
    HRESULT checkInputType(const Pin& pin, const AM_MEDIA_TYPE& mt) const override;
    HRESULT onConnect(Pin& pin, const AM_MEDIA_TYPE& mt) override;
    HRESULT get_IPDisplay(int* resolution) override;
    HRESULT put_IPDisplay(int resolution) override;

private:
    int m_resolution = DVDECODERRESOLUTION_720x480;
};
