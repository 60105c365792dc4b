#pragma once
// One video format of a capture device, as the dialogs and the pipeline see it.
#include <memory>
#include <string>

class MediaTypeBase {
public:
    virtual ~MediaTypeBase() = default;
    virtual std::string GetFormatName() const = 0;
    virtual std::string GetName() const = 0;
    // PixelFormat; 0 = not a raw format the pipeline takes.
    virtual int GetFormat() const = 0;
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    // Frame rate = ticksPerSecond / ticksPerFrame.
    virtual void GetFrameDuration(int& ticksPerFrame, int& ticksPerSecond) const = 0;
    virtual bool IsInterlaced() const = 0;
    virtual bool Has3D() const = 0;
};

using MediaTypePtr = std::shared_ptr<MediaTypeBase>;

// Frames per second of a type; 0 when it gives no duration.
inline double frameRateOf(const MediaTypeBase& type)
{
    int ticksPerFrame = 0, ticksPerSecond = 0;
    type.GetFrameDuration(ticksPerFrame, ticksPerSecond);
    return ticksPerFrame > 0 && ticksPerSecond > 0 ? double(ticksPerSecond) / ticksPerFrame : 0.0;
}

// Whether a rate counts as `wanted`: within a hundredth of it, so that 29.97 serves for 30.
inline bool isFrameRate(double rate, double wanted) { return rate >= wanted * 0.99 && rate <= wanted * 1.01; }
