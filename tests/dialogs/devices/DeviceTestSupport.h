#pragma once
// Media types and a capture card that record what the dialogs ask of them.
#include "capture/CaptureDevBase.h"

#include <memory>
#include <string>
#include <vector>

class NamedType : public MediaTypeBase {
public:
    NamedType(std::string format, std::string name, int w = 640, int h = 480, int pixelFormat = 2, int tps = 30000)
        : m_format(std::move(format)), m_name(std::move(name)), m_w(w), m_h(h), m_pf(pixelFormat), m_tps(tps) {}
    std::string GetFormatName() const override { return m_format; }
    std::string GetName() const override { return m_name; }
    int GetFormat() const override { return m_pf; }
    int GetWidth() const override { return m_w; }
    int GetHeight() const override { return m_h; }
    // Ticks of 1/1000 s: 30000 is 30 frames a second.
    void GetFrameDuration(int& tpf, int& tps) const override { tpf = 1000, tps = m_tps; }
    bool IsInterlaced() const override { return false; }
    bool Has3D() const override { return false; }

private:
    std::string m_format, m_name;
    int m_w, m_h, m_pf, m_tps;
};

inline MediaTypePtr type(const std::string& format, const std::string& name)
{
    return std::make_shared<NamedType>(format, name);
}

// A card whose inputs, answers and calls the test sets and reads.
class RecordingCard : public CaptureDevBase {
public:
    std::string GetName() override { return name; }
    std::vector<CaptureInputInfo> GetVideoInputs() override { return videoInputs; }
    bool ActivateVideoInput(std::int64_t id) override
    {
        calls.push_back("video " + std::to_string(id));
        if (!acceptVideo)
            return false;
        activeVideo = id;
        return true;
    }
    std::int64_t GetActiveVideoInput() override { return activeVideo; }
    std::vector<CaptureInputInfo> GetAudioInputs() override { return audioInputs; }
    bool ActivateAudioInput(std::int64_t id) override
    {
        calls.push_back("audio " + std::to_string(id));
        if (!acceptAudio)
            return false;
        activeAudio = id;
        return true;
    }
    std::int64_t GetActiveAudioInput() override { return activeAudio; }
    void GetVideoInputMediaTypes(std::int64_t, std::vector<MediaTypePtr>& out) override { out = types; }
    bool SetMediaType(MediaTypePtr t) override
    {
        calls.push_back("type " + (t ? t->GetName() : std::string("none")));
        current = t;
        return true;
    }
    MediaTypePtr GetCurrentMediaType() override { return current; }
    std::string SaveConfig() override { return config; }
    bool LoadConfig(const char* data, int length) override
    {
        loaded.assign(data ? data : "", data ? length : 0);
        return true;
    }
    std::string GetDeviceId() override { return id; }
    bool Start() override { return started = true; }
    void Stop() override { started = false; }
    bool IsStarted() override { return started; }

    std::string name = "Test Card", id = "card-test", config = "<card/>", loaded;
    std::vector<CaptureInputInfo> videoInputs{{1, "SDI 1", VideoSdi}, {2, "HDMI 1", VideoHdmi}};
    std::vector<CaptureInputInfo> audioInputs{{10, "Embedded", AudioEmbedded}, {11, "Analog", AudioAnalog}};
    std::int64_t activeVideo = 1, activeAudio = 10;
    std::vector<MediaTypePtr> types{std::make_shared<NamedType>("YUV", "1280x720 50i", 1280, 720, 4),
                                    std::make_shared<NamedType>("YUV", "1920x1080 25p", 1920, 1080, 4)};
    MediaTypePtr current = types[0];
    bool acceptVideo = true, acceptAudio = true, started = false;
    std::vector<std::string> calls;
};
