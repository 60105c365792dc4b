#include <cstring>

#include "audio/samples/SampleKernels.h"

namespace samplekernels {

void stereoToMonoAverageScalar(const int16_t* src, int16_t* dst, int frames)
{
    for (int i = 0; i < frames; ++i)
        dst[i] = static_cast<int16_t>((src[2 * i] + src[2 * i + 1]) >> 1);
}

} // namespace samplekernels

namespace {

inline int16_t sat(int v) { return static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v); }

// Positions past the table feed from and belong to both sides.
inline int sideOf(int position) { return position < 18 ? samplekernels::speakerSideTable[position] : 3; }

void copyFrames(int channels, const void* src, int bytesPerSample, int frames, void* dst)
{
    std::memcpy(dst, src, static_cast<size_t>(channels) * bytesPerSample * frames);
}

void monoToAll(const int16_t* s, int frames, int dstCh, int16_t* d)
{
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < dstCh; ++c)
            *d++ = s[f];
}

void upmix(const int16_t* s, int srcCh, int frames, int dstCh, int16_t* d)
{
    int from[256];
    const int n = dstCh < 256 ? dstCh : 256;
    for (int j = 0; j < n; ++j) {
        if (j < srcCh)
            from[j] = j;
        else {
            const int k = j < 18 ? samplekernels::upmixSourceTable[j] : srcCh - 1;
            from[j] = k >= srcCh ? srcCh - 1 : k;
        }
    }
    for (int f = 0; f < frames; ++f, s += srcCh)
        for (int j = 0; j < dstCh; ++j)
            *d++ = s[j < n ? from[j] : srcCh - 1];
}

void downmixBySide(const int16_t* s, int srcCh, int frames, int dstCh, int16_t* d)
{
    for (int f = 0; f < frames; ++f, s += srcCh)
        for (int j = 0; j < dstCh; ++j) {
            const int side = sideOf(j);
            int sum = 0;
            for (int k = 0; k < srcCh; ++k)
                if (sideOf(k) == side)
                    sum += s[k];
            *d++ = sat(sum);
        }
}

void toStereoBySideMasks(const int16_t* s, int srcCh, int frames, int16_t* d)
{
    for (int f = 0; f < frames; ++f, s += srcCh) {
        int l = 0, r = 0;
        for (int k = 0; k < srcCh; ++k) {
            const int side = sideOf(k);
            if (side & 1)
                l += s[k];
            if (side & 2)
                r += s[k];
        }
        *d++ = sat(l);
        *d++ = sat(r);
    }
}

void sixToTwo(const int16_t* s, int frames, int16_t* d)
{
    for (int f = 0; f < frames; ++f, s += 6) {
        *d++ = sat(s[0] + s[2] + s[3] + s[4]);
        *d++ = sat(s[1] + s[2] + s[3] + s[5]);
    }
}

void fourToTwo(const int16_t* s, int frames, int16_t* d)
{
    for (int f = 0; f < frames; ++f, s += 4) {
        *d++ = sat(s[0] + s[2]);
        *d++ = sat(s[1] + s[3]);
    }
}

void stereoToMono(const int16_t* s, int frames, int kind, int16_t* d)
{
    static const bool simd = samplekernels::cpuHasSse2();
    switch (kind) {
    case MonoAverage:
        if (simd)
            samplekernels::stereoToMonoAverageSse2(s, d, frames);
        else
            samplekernels::stereoToMonoAverageScalar(s, d, frames);
        break;
    case MonoLeft:
        for (int f = 0; f < frames; ++f)
            d[f] = s[2 * f];
        break;
    case MonoRight:
        for (int f = 0; f < frames; ++f)
            d[f] = s[2 * f + 1];
        break;
    default:
        for (int f = 0; f < frames; ++f)
            d[f] = sat(s[2 * f] + s[2 * f + 1]);
        break;
    }
}

bool usable(int srcChannels, const void* src, int frames, int dstChannels, const void* dst)
{
    return src && dst && srcChannels > 0 && dstChannels > 0 && frames > 0;
}

} // namespace

int channelLayoutCode(int channels)
{
    switch (channels) {
    case 1: return ChannelLayoutMono;
    case 2: return ChannelLayoutStereo;
    case 3: return ChannelLayout3;
    case 4: return ChannelLayoutQuad;
    case 6: return ChannelLayout51;
    case 8: return ChannelLayout71;
    default: return ChannelLayoutOther;
    }
}

namespace {

// The decisions shared by both entry points; quadPairs picks the four-to-two sums that only
// the convertor's layout rules know.
void remapFrames(int srcChannels, const void* src, int bytesPerSample, int frames, int dstChannels, void* dstv,
                 int monoKind, bool quadPairs)
{
    if (!usable(srcChannels, src, frames, dstChannels, dstv))
        return;
    if (srcChannels == dstChannels) {
        copyFrames(srcChannels, src, bytesPerSample, frames, dstv);
        return;
    }
    const auto* s = static_cast<const int16_t*>(src);
    auto* d = static_cast<int16_t*>(dstv);
    if (srcChannels == 1)
        monoToAll(s, frames, dstChannels, d);
    else if (srcChannels == 2 && dstChannels == 1)
        stereoToMono(s, frames, monoKind, d);
    else if (srcChannels == 2)
        upmix(s, srcChannels, frames, dstChannels, d);
    else if (srcChannels == 6 && dstChannels == 2)
        sixToTwo(s, frames, d);
    else if (quadPairs && srcChannels == 4 && dstChannels == 2)
        fourToTwo(s, frames, d);
    else if (dstChannels == 2)
        toStereoBySideMasks(s, srcChannels, frames, d);
    else if (srcChannels > dstChannels)
        downmixBySide(s, srcChannels, frames, dstChannels, d);
    else
        upmix(s, srcChannels, frames, dstChannels, d);
}

} // namespace

// The layout codes follow from the counts; only a one-channel target's code (the mono kind) adds to them.
void remapChannels(int /*srcLayout*/, int srcChannels, const void* src, int bytesPerSample, int frames, int dstLayout,
                   int dstChannels, void* dst)
{
    remapFrames(srcChannels, src, bytesPerSample, frames, dstChannels, dst, dstChannels == 1 ? dstLayout : MonoSum,
                true);
}

void remapChannelsForPlayback(int srcChannels, const void* src, int bytesPerSample, int frames, int dstChannels,
                              void* dst)
{
    remapFrames(srcChannels, src, bytesPerSample, frames, dstChannels, dst, MonoSum, false);
}
