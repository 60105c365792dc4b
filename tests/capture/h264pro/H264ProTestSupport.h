#pragma once
// Shared pieces of the recorder-box tests: settings with a small destination size, a target
// that keeps the shape and time of every picture and sound block it gets, a recorder of posted
// device events, and a fixture that puts the box bus and the injected faults back.
#include "capture/CaptureEnvironment.h"
#include "capture/h264pro/BlackMagicH264DeviceEnumerator.h"
#include "core/AudioFrame.h"
#include "core/Commands.h"
#include "core/CommandTarget.h"
#include "core/VideoFrame.h"
#include "platform/dshow/FaultInjection.h"
#include "platform/h264pro/SimulatedBox.h"
#include "tests/core/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

struct BoxTestSettings : CaptureSettings {
    int width = 320, height = 180, videoKbps = 3000, audioKbps = 128, method = 1;
    int bmh264Width() override { return width; }
    int bmh264Height() override { return height; }
    int bmh264VideoBitrate() override { return videoKbps; }
    int bmh264AudioBitrate() override { return audioKbps; }
    int deviceTimestampMethod() override { return method; }
};

struct SeenPicture {
    int width, height, stride, pixelFormat, length;
    double timeStamp;
    std::vector<std::uint8_t> luma; // the first picture's only
};
struct SeenSound {
    int channels, sampleRate, sampleFormat, length;
    double timeStamp;
};

class FrameSink : public CommandTarget {
public:
    FrameSink() : CommandTarget(nullptr, "FrameSink", false) {}
    void ReceivePacket(Packet* packet, int) override { delete packet; }
    void AddPacket(Packet* packet) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (auto* v = dynamic_cast<VideoFrame*>(packet)) {
            SeenPicture p{v->width, v->height, v->stride, v->pixelFormat, v->length, v->timeStamp, {}};
            if (pictures.empty() && v->data && v->width > 0 && v->height > 0)
                p.luma.assign(v->data, v->data + std::size_t(v->width) * std::size_t(v->height));
            pictures.push_back(std::move(p));
        } else if (auto* a = dynamic_cast<AudioFrame*>(packet)) {
            sounds.push_back({a->channels, a->sampleRate, a->sampleFormat, a->length, a->timeStamp});
        }
        delete packet;
        cond.notify_all();
    }
    bool waitPictures(std::size_t n, int ms = 20000)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cond.wait_for(lock, std::chrono::milliseconds(ms), [&] { return pictures.size() >= n; });
    }
    bool waitSounds(std::size_t n, int ms = 20000)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cond.wait_for(lock, std::chrono::milliseconds(ms), [&] { return sounds.size() >= n; });
    }
    std::size_t pictureCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return pictures.size();
    }
    std::mutex mutex;
    std::condition_variable cond;
    std::vector<SeenPicture> pictures;
    std::vector<SeenSound> sounds;
};

// Keeps the DeviceStateEventCmds handed to the GUI thread (and deletes every command).
class EventRecorder {
public:
    std::function<void(Command*)> poster()
    {
        return [this](Command* c) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (auto* e = dynamic_cast<DeviceStateEventCmd*>(c))
                    events.emplace_back(e->device, e->state);
                ids.push_back(c->id());
            }
            cond.notify_all();
            delete c;
        };
    }
    std::vector<std::pair<std::string, DeviceState>> take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto out = events;
        events.clear();
        return out;
    }
    bool waitEvent(const std::pair<std::string, DeviceState>& e, int ms = 10000)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cond.wait_for(lock, std::chrono::milliseconds(ms),
                             [&] { return std::find(events.begin(), events.end(), e) != events.end(); });
    }
    std::mutex mutex;
    std::condition_variable cond;
    std::vector<std::pair<std::string, DeviceState>> events;
    std::vector<int> ids;
};

class BoxFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        dshow::clearFaults();
        capture_env::setSettings(&settings);
    }
    void TearDown() override
    {
        h264pro::BoxBus::instance().unplugAll();
        dshow::clearFaults();
        capture_env::setSettings(nullptr);
    }
    static std::shared_ptr<h264pro::SimulatedBox> plug(h264pro::BoxOptions options = {})
    {
        auto box = h264pro::SimulatedBox::create(std::move(options));
        h264pro::BoxBus::instance().plugIn(box);
        h264pro::BoxBus::instance().flush();
        return box;
    }
    static void unplug(const std::shared_ptr<h264pro::SimulatedBox>& box)
    {
        h264pro::BoxBus::instance().unplug(box);
        h264pro::BoxBus::instance().flush();
    }
    BlackMagicH264DeviceEnumerator::Seams seams()
    {
        BlackMagicH264DeviceEnumerator::Seams s;
        s.post = events.poster();
        s.device.post = events.poster();
        return s;
    }
    static std::shared_ptr<BlackMagicH264Device> deviceOf(const BlackMagicH264DeviceEnumerator& e, std::size_t i = 0)
    {
        std::vector<std::shared_ptr<CaptureDevBase>> list;
        e.GetDevices(list);
        return i < list.size() ? std::dynamic_pointer_cast<BlackMagicH264Device>(list[i]) : nullptr;
    }
    static void attach(CaptureDevBase& device, FrameSink& sink)
    {
        device.SetVideoCallbackTarget(&sink, 0);
        device.SetAudioCallbackTarget(&sink, 0);
        device.SetAudioEnabled(true);
    }
    static bool logged(const LogCapture& log, const std::string& text)
    {
        for (const std::string& line : log.infoTexts())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    BoxTestSettings settings;
    EventRecorder events;
};
