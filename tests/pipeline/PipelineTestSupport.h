#pragma once
// Small fixtures of the pipeline tests: a sink that keeps what reaches it, frame makers; the
// poster that keeps or runs posted commands is the shared PostedCommands.
#include "core/AudioFrame.h"
#include "core/CommandPacket.h"
#include "core/CommandTarget.h"
#include "core/Commands.h"
#include "core/VideoFrame.h"
#include "tests/core/support/CommandRootFake.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct Arrival {
    int pin;
    int type;
    int kind;       // marker kind for command packets
    double time;
    int profile;
    int sourceId;
};

// Keeps a record of every packet and marker and deletes them.
class RecordingSink : public CommandTarget {
public:
    explicit RecordingSink(std::string name = "RecordingSink") : CommandTarget(nullptr, std::move(name), false) {}
    void ReceivePacket(Packet* p, int pin) override
    {
        int source = -1;
        if (p->type == Packet::Video)
            source = static_cast<VideoFrame*>(p)->sourceId;
        else if (p->type == Packet::Audio)
            source = static_cast<AudioFrame*>(p)->sourceId;
        record({pin, p->type, 0, p->timeStamp, p->profileIndex, source});
        delete p;
    }
    void ReceiveCommandPacket(CommandPacket* p, int pin) override
    {
        record({pin, Packet::Command, p->kind, p->timeStamp, p->profileIndex, -1});
        if (onMarker)
            onMarker(*p, pin);
        delete p;
    }
    std::vector<Arrival> of(int type, int pin = -1)
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<Arrival> out;
        for (const Arrival& a : arrivals)
            if (a.type == type && (pin < 0 || a.pin == pin))
                out.push_back(a);
        return out;
    }
    std::vector<Arrival> markers(int kind)
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<Arrival> out;
        for (const Arrival& a : arrivals)
            if (a.type == Packet::Command && a.kind == kind)
                out.push_back(a);
        return out;
    }
    std::vector<Arrival> all()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return arrivals;
    }
    std::function<void(const CommandPacket&, int)> onMarker;
    std::function<void(const Arrival&)> onArrival;

private:
    void record(const Arrival& a)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            arrivals.push_back(a);
        }
        if (onArrival)
            onArrival(a);
    }
    std::mutex mutex;
    std::vector<Arrival> arrivals;
};

inline CommandPacket* marker(int kind, int profile = Packet::defaultProfileIndex)
{
    auto* m = new CommandPacket();
    m->kind = kind;
    m->profileIndex = profile;
    return m;
}

inline VideoFrame* videoFrame(double time, int sourceId = 0, int width = 4, int height = 2)
{
    auto* f = new VideoFrame(width * height * 4, 0);
    f->timeStamp = time;
    f->sourceId = sourceId;
    f->width = width;
    f->height = height;
    f->stride = width * 4;
    f->pixelFormat = PixelRGB32;
    return f;
}

// 16-bit stereo at 44100 Hz; length bytes of samples.
inline AudioFrame* audioFrame(double time, int length = 4 * 441, int channel = 0)
{
    auto* f = new AudioFrame(length, 0);
    f->timeStamp = time;
    f->sourceId = channel;
    f->channels = 2;
    f->sampleRate = 44100;
    f->sampleFormat = SampleS16Le;
    return f;
}
