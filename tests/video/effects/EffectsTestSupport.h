#pragma once
// Fixtures of the effect stage tests: a root that records the source commands it runs, a sink
// that keeps what leaves the stage, a scripted renderer and scene, and packet makers. Posted
// commands are kept by the shared PostedCommands.
#include "tests/core/support/CollectingSink.h"
#include "tests/core/support/CommandRootFake.h"
#include "core/CommandPacket.h"
#include "core/Commands.h"
#include "core/VideoFrame.h"
#include "core/settings/QuorvanSettings.h"
#include "os/Keyring.h"
#include "video/effects/RenderBase.h"
#include "video/effects/RenderEffect.h"
#include "video/effects/RendererFactory.h"
#include "video/effects/TextureBase.h"
#include "tests/core/settings/SettingsTestSupport.h"
#include "tests/pipeline/PipelineTestSupport.h"

#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

// "start 1", "stop 2", ... (the sources mask) for each source command that reaches it.
class SourceCommandRoot : public CommandRootFake {
public:
    SourceCommandRoot() : CommandRootFake("Root", Routing::None)
    {
        answer<StartSourceCmd>(
            [this](StartSourceCmd& start) { executed.push_back("start " + std::to_string(start.sources.bits())); });
        answer<StopSourceCmd>(
            [this](StopSourceCmd& stop) { executed.push_back("stop " + std::to_string(stop.sources.bits())); });
    }
    std::vector<std::string> executed;
};

// Keeps every packet that reaches it, and counts markers.

// What the scripted renderer and scene were asked to do, in order.
struct RenderScript {
    std::vector<std::string> calls;
    std::set<int> failing;  // renderer codes whose Initialize answers false
    std::set<int> throwing; // renderer codes whose Initialize throws
    bool getBufferResult = true;
    bool lagging = false; // the read-back hands out the picture of the call before
    int maxTexture = 4096;
    bool mapFrames = false;       // the scene offers its surfaces' pictures to write in place
    std::vector<uint8_t> mapped;  // the picture offered last
    std::function<void()> onBeginScene;
    int renderersAlive = 0;
};

// Records its creation and its first uploaded pixel byte.
class RecordingTexture : public TextureBase {
public:
    explicit RecordingTexture(std::vector<std::string>& calls) : m_calls(calls) {}
    bool Create(int width, int height, int bits) override
    {
        m_calls.push_back("texture " + std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(bits));
        return TextureBase::Create(width, height, bits);
    }
    void NewImage(const uint8_t* pixels) override { m_calls.push_back("image " + std::to_string(pixels[0])); }

private:
    std::vector<std::string>& m_calls;
};

class ScriptedRenderer : public RenderBase {
public:
    ScriptedRenderer(RenderScript& script, int kind) : m_script(script)
    {
        m_kind = kind;
        ++m_script.renderersAlive;
    }
    ~ScriptedRenderer() override { --m_script.renderersAlive; }
    bool Initialize(int width, int height) override
    {
        m_script.calls.push_back("initialize " + std::to_string(m_kind));
        if (m_script.throwing.count(m_kind))
            throw std::runtime_error("driver gone");
        RenderBase::Initialize(width, height);
        m_maxTextureWidth = m_maxTextureHeight = m_script.maxTexture;
        return m_script.failing.count(m_kind) == 0;
    }
    void Shutdown() override { m_script.calls.push_back("shutdown"); }
    TextureBase* CreateTexture() override
    {
        auto* texture = new RecordingTexture(m_script.calls);
        setUpTexture(texture);
        return texture;
    }
    void ResetReadback() override { m_script.calls.push_back("reset readback"); }
    bool BeginScene(uint8_t*) override
    {
        m_script.calls.push_back("begin");
        if (m_script.onBeginScene)
            m_script.onBeginScene();
        return true;
    }
    bool EndScene() override
    {
        m_script.calls.push_back("end");
        return true;
    }
    bool GetBuffer(uint8_t* destination, bool* bottomUp) override
    {
        m_script.calls.push_back("get buffer");
        m_readbackLag = m_script.lagging;
        if (destination)
            destination[0] = 0x5a;
        *bottomUp = true;
        return m_script.getBufferResult;
    }

private:
    RenderScript& m_script;
};

class ScriptedEffect : public RenderEffect {
public:
    explicit ScriptedEffect(RenderScript& script) : m_script(script) {}
    void setRenderer(RenderBase*) override {}
    void setState(int, const SurfaceState&) override {}
    // Records the surface and the first byte of the picture (the test's frame mark).
    void SetFrame(int surface, const uint8_t* pixels, int, int, int, bool) override
    {
        m_script.calls.push_back("frame " + std::to_string(surface) + " " + std::to_string(pixels ? pixels[0] : -1));
    }
    uint8_t* MapFrame(int surface, int width, int height, bool) override
    {
        if (!m_script.mapFrames)
            return nullptr;
        m_script.calls.push_back("map frame " + std::to_string(surface) + " " + std::to_string(width) + "x"
                                 + std::to_string(height));
        m_script.mapped.assign(static_cast<std::size_t>(width) * height * 4, 0);
        return m_script.mapped.data();
    }
    // Records the surface and the first byte written into its picture.
    void CommitFrame(int surface) override
    {
        m_script.calls.push_back("commit frame " + std::to_string(surface) + " "
                                 + std::to_string(m_script.mapped.empty() ? -1 : m_script.mapped[0]));
    }
    void drawAll() override { m_script.calls.push_back("draw"); }
    void resetReadback() override { m_script.calls.push_back("reset readback"); }

private:
    RenderScript& m_script;
};

// Installs scripted makers for the given renderer codes (and the scene) while it lives.
class InstalledRenderers {
public:
    InstalledRenderers(RenderScript& script, std::vector<int> codes) : m_codes(std::move(codes))
    {
        for (int code : m_codes)
            effects_render::installRenderer(code, [&script, code] { return new ScriptedRenderer(script, code); });
        effects_render::installEffect([&script] { return new ScriptedEffect(script); });
    }
    ~InstalledRenderers()
    {
        for (int code : m_codes)
            effects_render::installRenderer(code, nullptr);
        effects_render::installEffect(nullptr);
    }

private:
    std::vector<int> m_codes;
};

// A settings root in a private folder with the given output size on the current level.
struct EffectsSettings {
    explicit EffectsSettings(int width = 64, int height = 36)
        : root(folder.path(), std::make_shared<os::MemoryKeyring>())
    {
        root.loadAll();
        auto general = root.getCurrentGeneralSettings();
        general->setWidgetWidth(width);
        general->setWidgetHeight(height);
    }
    settings::GlobalSettings& global() { return *root.getGlobalSettings(); }
    // The global section as the file on disk holds it now.
    std::shared_ptr<settings::GlobalSettings> saved()
    {
        auto fresh = std::make_shared<settings::QuorvanSettings>(folder.path(), std::make_shared<os::MemoryKeyring>());
        fresh->loadAll();
        keep = fresh;
        return fresh->getGlobalSettings();
    }
    TempFolder folder;
    settings::QuorvanSettings root;
    std::shared_ptr<settings::QuorvanSettings> keep;
};

// A 4x2 RGB32 picture whose first byte is mark.
inline VideoFrame* picture(int sourceKind, int deviceIndex, double time, int mark = 0)
{
    auto* f = new VideoFrame(4 * 2 * 4, 0);
    f->timeStamp = time;
    f->sourceKind = sourceKind;
    f->sourceId = deviceIndex;
    f->width = 4;
    f->height = 2;
    f->stride = 16;
    f->pixelFormat = PixelRGB32;
    f->data[0] = static_cast<uint8_t>(mark);
    return f;
}

inline Packet* syncPacket(int tick, double time)
{
    auto* p = new Packet(1, tick, "Sync Packet", Packet::Sync);
    p->timeStamp = time;
    return p;
}

inline CommandPacket* startMarker()
{
    auto* m = new CommandPacket();
    m->kind = CommandPacket::Start;
    return m;
}

// Starts the stage (a CommandTarget that takes commands and packets: the effects stage) on a
// 2D mix and gives it its first tick: the stage makes its renderer at the first picture it has
// to compose, not at the start.
template <class Stage>
void startAMix(Stage& stage)
{
    stage.deliverCommandPacket(startMarker(), 1);
    BroadcastingModeCmd mix(BroadcastingMode::Mix2d);
    stage.execCommand(&mix);
    stage.ReceivePacket(syncPacket(0, 0.0), 1);
}

inline CommandPacket* stopMarker()
{
    auto* m = new CommandPacket();
    m->kind = CommandPacket::Stop;
    return m;
}
