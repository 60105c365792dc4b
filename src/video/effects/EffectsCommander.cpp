#include "video/effects/EffectsCommander.h"

#include "core/CommandPacket.h"
#include "core/CommandHandlers.h"
#include "core/Commands.h"
#include "core/DebugLog.h"
#include "core/Log.h"
#include "core/VideoFrame.h"
#include "core/settings/QuorvanSettings.h"
#include "os/Clock.h"
#include "video/effects/GlEffectAnimation.h"
#include "video/effects/RenderBase.h"
#include "video/effects/RenderEffect.h"
#include "video/effects/RendererFactory.h"
#include "video/kernels/ColorConvert.h"

#include <QCoreApplication>

#include <algorithm>
#include <exception>

namespace {

constexpr const char* kTypeName = "EffectsCommander";

QString translated(const char* text)
{
    QString t = QCoreApplication::translate("GlobalCommander", text);
    if (t.isEmpty())
        t = QString::fromUtf8(text);
    return t.replace("||", "\n");
}

bool isCapture(int sourceKind)
{
    return sourceKind == VideoFrame::SourceDesktop || sourceKind == VideoFrame::SourceGame;
}

bool isCamera(int sourceKind)
{
    return sourceKind == VideoFrame::SourceCaptureDevice || sourceKind == 4;
}

uint64_t packSize(int width, int height)
{
    return (static_cast<uint64_t>(static_cast<uint32_t>(width)) << 32) | static_cast<uint32_t>(height);
}

// The (capture preset, camera preset) of each mode's layout, as target or as starting point.
// The rows go by mode number; 3 names no mode and has no layout.
void placeLayout(GlEffectAnimation& animation, BroadcastingMode mode, bool target)
{
    static constexpr int kPresets[5][2] = {{0, 0}, {2, 4}, {0, 3}, {-1, -1}, {1, 1}};
    const int row = static_cast<int>(mode);
    if (row < 0 || row > 4 || kPresets[row][0] < 0)
        return;
    animation.setCapturePreset(kPresets[row][0], target);
    animation.setCameraPreset(kPresets[row][1], target);
}

} // namespace

struct EffectsCommander::Handled : CommandList<Traced<ApplyVideoSettingsCmd, BroadcastingModeCmd>> {};

EffectsCommander::EffectsCommander(CommandTarget* parent, const std::string& name, Seams parts)
    : CommandTarget(parent, name, false), m_parts(std::move(parts)),
      m_startCamera(std::make_unique<StartSourceCmd>(VideoSource::Camera)),
      m_startCapture(std::make_unique<StartSourceCmd>(VideoSource::Desktop)),
      m_startBoth(std::make_unique<StartSourceCmd>(VideoSource::Camera | VideoSource::Desktop)),
      m_stopCamera(std::make_unique<StopSourceCmd>(VideoSource::Camera)),
      m_stopCapture(std::make_unique<StopSourceCmd>(VideoSource::Desktop))
{
    handleCommands<Handled>(this, [](auto& self, auto& c) { return self.on(c); });
    setKind(kKind);
}

EffectsCommander::~EffectsCommander()
{
    clearQueues();
    releaseRenderer();
    delete m_animation;
}

settings::QuorvanSettings* EffectsCommander::settingsRoot() const
{
    return m_parts.settings ? m_parts.settings() : nullptr;
}

void EffectsCommander::initialize()
{
    if (settings::QuorvanSettings* root = settingsRoot()) {
        auto general = root->getCurrentGeneralSettings();
        m_configuredSize.store(packSize(general->getWidgetWidth(), general->getWidgetHeight()));
    }
    CommandTarget::initialize();
}

// ---- commands -----------------------------------------------------------------------------

void EffectsCommander::on(const ApplyVideoSettingsCmd& c)
{
    m_configuredSize.store(packSize(c.width, c.height));
}

void EffectsCommander::on(const BroadcastingModeCmd& c)
{
    const BroadcastingMode mode = c.mode;
    MutexLocker lock(m_stateMutex);
    m_requestedMode.store(mode);
    // Before the Start marker has reached the stage the mode only waits: the start
    // applies it (a broadcast's first mode may overtake the marker on its way).
    if (m_firstStart && isStarted()) {
        m_mode = mode;
        m_previousMode = mode;
        m_transitionPending = true;
        applyMode();
    }
}

void EffectsCommander::execute(Command& command)
{
    if (CommandTarget* target = root())
        target->execCommand(&command);
}

void EffectsCommander::setActive(bool capture, bool cameras)
{
    m_active[0] = capture;
    for (int i = 1; i <= m_cameraCount && i < kQueues; ++i)
        m_active[static_cast<std::size_t>(i)] = cameras;
}

void EffectsCommander::applyMode()
{
    if (!m_firstStart) {
        execute(*m_startBoth);
        setActive(true, true);
        m_sourcesStarted = true;
        return;
    }
    if (m_mode == BroadcastingMode::Screen) {
        execute(*m_startCapture);
        setActive(true, false);
    } else if (m_mode == BroadcastingMode::Camera) {
        execute(*m_startCamera);
        setActive(false, true);
    } else {
        execute(*m_startBoth);
        setActive(true, true);
        m_sourcesStarted = true;
    }
    m_firstStart = false;
}

void EffectsCommander::finishTransition()
{
    if (m_mode == BroadcastingMode::Screen || m_mode == BroadcastingMode::Camera) {
        if (m_mode == BroadcastingMode::Screen) {
            execute(*m_startCapture);
            execute(*m_stopCamera);
        } else {
            execute(*m_stopCapture);
            execute(*m_startCamera);
        }
        setActive(m_mode == BroadcastingMode::Screen, m_mode == BroadcastingMode::Camera);
        clearQueues();
        m_firstFrame.fill(true);
        m_transitionPending = false;
        // With one camera the camera-only picture passes through; more need composing.
        m_sourcesStarted = m_mode == BroadcastingMode::Camera && m_cameraCount != 1;
        // A show that passes its pictures through draws nothing: its renderer (an OpenGL one
        // holds tens of MiB) goes now and the next mix makes a new one. The picture it still
        // held for read-back belonged to the transition, which has ended.
        if (m_sourcesStarted)
            resetReadback();
        else
            releaseRenderer();
        return;
    }
    execute(*m_startBoth);
    setActive(true, true);
    m_transitionPending = false;
    m_sourcesStarted = true;
}

// ---- animation ----------------------------------------------------------------------------

void EffectsCommander::createAnimation(double time)
{
    m_lastSyncTime = time;
    m_animation = new GlEffectAnimation();
    m_animation->setCameraCount(m_cameraCount);
    placeLayout(*m_animation, m_mode, true);
    placeLayout(*m_animation, m_previousMode, false);
    m_animation->setMode(m_mode);
    m_animation->restart();
    m_animation->finish();
}

void EffectsCommander::retarget(BroadcastingMode mode)
{
    GlEffectAnimation& a = *m_animation;
    const BroadcastingMode from = a.mode();
    const bool atRest = a.progress() >= 1.0f;
    placeLayout(a, mode, true);
    if (mode == BroadcastingMode::Screen && from == BroadcastingMode::Mix2d)
        a.setCameraPreset(2, true); // the camera leaves downwards
    else if ((mode == BroadcastingMode::Mix2d || mode == BroadcastingMode::Mix3d) && from == BroadcastingMode::Screen && atRest)
        a.setCameraPreset(mode == BroadcastingMode::Mix2d ? 2 : 0, false); // the camera flies in from below
    a.restart();
    a.setMode(mode);
}

EffectEntry EffectsCommander::entryFor(Packet* packet, int queue) const
{
    EffectEntry entry;
    entry.packet = packet;
    entry.queue = queue;
    if (m_animation) {
        for (int i = 0; i < GlEffectAnimation::kSurfaces; ++i)
            entry.states[static_cast<std::size_t>(i)] = m_animation->currentState(i);
        entry.progress = m_animation->progress();
    }
    return entry;
}

// ---- packets ------------------------------------------------------------------------------

void EffectsCommander::ReceiveCommandPacket(CommandPacket* packet, int)
{
    CommandTarget::ReceiveCommandPacket(packet, MixOut);
}

void EffectsCommander::ReceivePacket(Packet* packet, int)
{
    if (!packet)
        return;
    if (dropUnlessStarted(packet, kTypeName))
        return;
    MutexLocker lock(m_stateMutex);
    if (!m_animation && m_requestedMode.load() != kNoMode)
        createAnimation(packet->timeStamp);
    if (packet->type == Packet::Video)
        onVideoFrame(static_cast<VideoFrame*>(packet));
    else if (packet->type == Packet::Sync)
        onSync(packet);
    else
        delete packet;
}

void EffectsCommander::onVideoFrame(VideoFrame* frame)
{
    if (!m_animation) {
        delete frame;
        return;
    }
    const bool atRest = m_animation->progress() >= 1.0f && m_transitionDone;
    if (isCapture(frame->sourceKind)) {
        if (m_mode == BroadcastingMode::Screen && atRest) {
            sendPacket(frame, MixOut);
            return;
        }
        m_queues[0].push(entryFor(frame, 0));
    } else if (isCamera(frame->sourceKind)) {
        if (m_mode == BroadcastingMode::Camera && atRest && m_cameraCount == 1) {
            sendPacket(frame, MixOut);
            return;
        }
        const int queue = frame->sourceId >= 0 && frame->sourceId <= 2 ? frame->sourceId + 1 : 0;
        m_queues[static_cast<std::size_t>(queue)].push(entryFor(frame, queue));
    } else {
        delete frame;
    }
}

void EffectsCommander::onSync(Packet* sync)
{
    if (m_animation) {
        const BroadcastingMode requested = m_requestedMode.load();
        if (m_mode != requested) {
            m_transitionPending = true;
            applyMode();
            m_mode = requested;
            m_transitionDone = false;
        }
        const double elapsed = (sync->timeStamp - m_lastSyncTime) * 0.001;
        m_lastSyncTime = sync->timeStamp;
        if (m_animation->mode() != m_mode)
            retarget(m_mode);
        if (m_animation->progress() < 1.0f)
            m_animation->advance(static_cast<float>(elapsed));
        if (m_transitionPending && m_animation->progress() >= 1.0f && m_transitionDone) {
            m_previousMode = m_mode;
            finishTransition();
        }
    }
    if (!m_sourcesStarted) {
        delete sync;
        return;
    }

    int dropped = 0;
    for (EffectQueue& queue : m_queues)
        dropped += queue.trim(m_queueLimit);
    if (dropped > 0) {
        if (m_dropLog.due(clock().getTime()))
            logf1("EffectsCommander:: Drop %d frames", dropped);
        m_droppedTotal += dropped;
        post(new NotifyEffectFrameDropCmd(m_droppedTotal, 0));
    }
    if (sync->tag % 7 == 0) {
        std::size_t queued = 0;
        for (const EffectQueue& queue : m_queues)
            queued += queue.size();
        post(new NotifyEffectQueueSizeCmd(static_cast<int>(queued), 0));
    }
    // Ticks wait for the slowest active source; while one sends nothing they are thinned like
    // the pictures (not counted as dropped frames), so the wait cannot grow without bound.
    m_ticks.trim(m_queueLimit);
    m_ticks.push(entryFor(sync, -1));

    if (m_animation
        && (m_mode == BroadcastingMode::Mix2d || m_mode == BroadcastingMode::Mix3d || m_animation->progress() < 1.0f
            || !m_transitionDone || (m_mode == BroadcastingMode::Camera && m_cameraCount > 1)))
        compose();
}

void EffectsCommander::compose()
{
    // The renderer is made when the show first needs a picture drawn, once per need: a choice
    // that found no back end is not tried again at every tick.
    if (!m_rendererChosen)
        chooseRenderer();
    for (int made = 0; made < kMaxComposedPerCall && !m_ticks.empty(); ++made) {
        std::size_t smallest = SIZE_MAX;
        for (int i = 0; i < kQueues; ++i)
            if (m_active[static_cast<std::size_t>(i)])
                smallest = std::min(smallest, m_queues[static_cast<std::size_t>(i)].size());
        if (smallest == SIZE_MAX || smallest == 0)
            return;

        const EffectEntry& tick = m_ticks.front();
        const double t = tick.packet->timeStamp;
        for (int i = 0; i < kQueues; ++i) {
            EffectQueue& queue = m_queues[static_cast<std::size_t>(i)];
            // The newest picture taken before the tick; older ones are of no more use.
            while (queue.size() >= 2 && queue.at(1).packet->timeStamp < t)
                queue.dropFront();
            Packet* picked = nullptr;
            if (!queue.empty() && (queue.front().packet->timeStamp < t || m_firstFrame[static_cast<std::size_t>(i)]))
                picked = queue.takeFront();
            m_firstFrame[static_cast<std::size_t>(i)] = false;
            if (!picked)
                continue;
            if (m_effect)
                upload(i, *static_cast<VideoFrame*>(picked));
            delete picked;
        }

        if (m_effect) {
            PacketMemoryAllocator* allocator = m_parts.allocator ? m_parts.allocator() : nullptr;
            auto* out = new VideoFrame(m_width * m_height * 4, tick.packet->tag, allocator);
            if (!out->data) {
                log("EffectsCommander:: *** NO Memory!!");
                delete out;
                return;
            }
            m_renderer->Flush();
            for (int i = 0; i < GlEffectAnimation::kSurfaces; ++i)
                m_effect->setState(i, tick.states[static_cast<std::size_t>(i)]);
            if (m_safeRenderNext) {
                safeRenderOneFrame(out->data);
                m_safeRenderNext = false;
            } else {
                drawScene(out->data);
            }
            bool bottomUp = true;
            const bool read = m_renderer->GetBuffer(out->data, &bottomUp);
            out->pixelFormat = PixelRGB32;
            out->width = m_width;
            out->height = m_height;
            out->stride = m_width * 4;
            out->sourceKind = 0;
            out->bottomUp = bottomUp ? 1 : 0;
            out->setAspectRatio(m_height > 0 ? static_cast<double>(m_width) / m_height : 0.0);
            out->timeStamp = tick.packet->timeStamp;
            out->tag = tick.packet->tag;
            if (m_renderer->deliversPreviousPicture()) {
                // The picture read back is the one composed at the tick before: it carries that
                // tick's time, so pictures and sound stay together.
                std::swap(out->timeStamp, m_previousComposedTime);
                std::swap(out->tag, m_previousComposedTag);
            }
            if (read)
                sendPacket(out, MixOut);
            else
                delete out;
        }
        if (tick.progress >= 1.0f)
            m_transitionDone = true;
        m_ticks.dropFront();
    }
}

void EffectsCommander::upload(int surface, const VideoFrame& frame)
{
    VideoFrame::I420Planes planes;
    if (frame.i420Planes(planes)) {
        // A planar picture reaches the surface as RGB32, converted once: straight into the
        // surface's own picture where the back end offers it, else into the stage's buffer.
        const auto convert = [&](uint8_t* rgb) {
            kernels::convertI420ToRgb32(planes.y, planes.u, planes.v, planes.yPitch, planes.chromaPitch,
                                        planes.chromaPitch, rgb, frame.width, frame.height, frame.width * 4, 32);
        };
        if (uint8_t* mapped = m_effect->MapFrame(surface, frame.width, frame.height, false)) {
            convert(mapped);
            m_effect->CommitFrame(surface);
            // The buffer that a back end without one to offer left (before a change of renderer).
            if (!m_uploadRgb.empty())
                std::vector<uint8_t>().swap(m_uploadRgb);
            return;
        }
        m_uploadRgb.resize(static_cast<std::size_t>(frame.width) * frame.height * 4);
        convert(m_uploadRgb.data());
        m_effect->SetFrame(surface, m_uploadRgb.data(), frame.width, frame.height, 32, false);
        return;
    }
    // The surface takes rows of width x bits without padding.
    const int bits = frame.bitsPerPixel();
    const int64_t rowBytes = static_cast<int64_t>(frame.width) * bits / 8;
    if (frame.width <= 0 || frame.height <= 0 || (bits != 24 && bits != 32) || frame.stride != rowBytes
        || static_cast<int64_t>(frame.length) < rowBytes * frame.height || !frame.data) {
        logf4("EffectsCommander:: picture %dx%d (%s, stride %d) cannot be shown", frame.width, frame.height,
              frame.formatName(), frame.stride);
        return;
    }
    m_effect->SetFrame(surface, frame.data, frame.width, frame.height, bits, frame.bottomUp != 0);
}

void EffectsCommander::clearQueues()
{
    for (EffectQueue& queue : m_queues)
        queue.clear();
    m_ticks.clear();
}

void EffectsCommander::resetReadback()
{
    if (m_effect)
        m_effect->resetReadback();
    else if (m_renderer)
        m_renderer->ResetReadback();
}

// ---- start and stop -----------------------------------------------------------------------

int EffectsCommander::queueLimitFor(int width, int height)
{
    const int64_t frameBytes = std::max<int64_t>(1, static_cast<int64_t>(width) * height * 4);
    return static_cast<int>(std::clamp<int64_t>(kMemoryBudget / frameBytes, 10, 150));
}

void EffectsCommander::OnStartCommandPacket(CommandPacket* packet)
{
    log("EffectsCommander::OnStartCommandPacket");
    MutexLocker lock(m_stateMutex);
    m_lastSyncTime = 0.0;
    m_firstStart = true;
    m_transitionDone = true;
    m_mode = kNoMode;
    m_previousMode = kNoMode;
    m_transitionPending = false;
    m_sourcesStarted = false;
    post(new ShowStartingProgressCmd(translated(QT_TRANSLATE_NOOP("GlobalCommander", "Starting 3D Effect"))));
    clearQueues();
    if (settings::QuorvanSettings* root = settingsRoot()) {
        auto general = root->getCurrentGeneralSettings();
        m_configuredSize.store(packSize(general->getWidgetWidth(), general->getWidgetHeight()));
    }
    const uint64_t size = m_configuredSize.load();
    m_width = std::max(0, static_cast<int>(static_cast<uint32_t>(size >> 32)));
    m_height = std::max(0, static_cast<int>(static_cast<uint32_t>(size)));
    m_cameraCount = 1;
    m_queueLimit = queueLimitFor(m_width, m_height);
    m_droppedTotal = 0;
    m_dropLog.reset(clock().getTime());
    logf1("EffectsCommander:: queue size limit %d frames", m_queueLimit);
    // No renderer yet (and the next one's first frame guarded): a show that passes one source
    // through never needs one, and compose makes it at the first picture to draw.
    releaseRenderer();
    m_firstFrame.fill(true);
    CommandTarget::OnStartCommandPacket(packet);
    // A mode that arrived while the marker was on its way is the broadcast's first mode.
    const BroadcastingMode waiting = m_requestedMode.load();
    if (waiting != kNoMode) {
        m_mode = waiting;
        m_previousMode = waiting;
        m_transitionPending = true;
        applyMode();
    }
}

void EffectsCommander::OnStopCommandPacket()
{
    log("EffectsCommander::OnStopCommandPacket() enter");
    MutexLocker lock(m_stateMutex);
    post(new ShowStoppingProgressCmd(translated(QT_TRANSLATE_NOOP("GlobalCommander", "Stopping 3D Effect"))));
    log("EffectsCommander::StopBroadcast");
    clearQueues();
    releaseRenderer();
    delete m_animation;
    m_animation = nullptr;
    log("EffectsCommander::OnStopCommandPacket() leave");
    m_requestedMode.store(kNoMode);
    m_mode = kNoMode;
    CommandTarget::OnStopCommandPacket();
}

void EffectsCommander::releaseRenderer()
{
    delete m_effect;
    m_effect = nullptr;
    if (m_renderer) {
        flushLog();
        m_renderer->Shutdown();
        delete m_renderer;
        m_renderer = nullptr;
    }
    m_rendererChosen = false;
    // The next renderer's first frame is guarded again, and it has no picture of an earlier tick.
    m_safeRenderNext = true;
    m_previousComposedTime = 0.0;
    m_previousComposedTag = 0;
}

// ---- renderer choice ----------------------------------------------------------------------

std::vector<int> EffectsCommander::rendererCandidates(int preferred, bool dx10CrashFlag, bool openGlCrashFlag,
                                                      bool dx10Usable)
{
    std::vector<int> list{0};
    auto offer = [&](int code) {
        if (code == preferred)
            list[0] = code;
        else
            list.push_back(code);
    };
    if (!dx10CrashFlag && dx10Usable)
        offer(RenderBase::KindDx10);
    if (!openGlCrashFlag)
        offer(RenderBase::KindOpenGl);
    offer(RenderBase::KindSoftware);
    offer(RenderBase::KindSimple);
    return list;
}

std::vector<int> EffectsCommander::platformRendererCandidates(int preferred, bool dx10CrashFlag, bool openGlCrashFlag)
{
    // Direct3D 10 is not this platform's own: its renderer draws on the processor, far slower
    // than the others, so a mix at the HD levels could not keep its rate on it.
    return rendererCandidates(preferred, dx10CrashFlag, openGlCrashFlag, preferred == RenderBase::KindDx10);
}

void EffectsCommander::chooseRenderer()
{
    releaseRenderer();
    m_rendererChosen = true;
    settings::QuorvanSettings* root = settingsRoot();
    auto global = root ? root->getGlobalSettings() : nullptr;
    const int preferred = global ? static_cast<int>(global->getEffectRenderMothod()) : RenderBase::KindOpenGl;
    const bool dx10Crash = global && global->getDirectx10RenderCrashFail();
    const bool glCrash = global && global->getOpenglCrashFail();
    if (dx10Crash)
        log("EffectsCommander: *** Previous run crashed *** DirectX10 Disable");
    if (glCrash)
        log("EffectsCommander: *** Previous run crashed *** OpenGl Disable");

    for (int code : platformRendererCandidates(preferred, dx10Crash, glCrash)) {
        if (code == RenderBase::KindDx10 || code == RenderBase::KindOpenGl)
            initGuardedRender(code);
        else if (code != 0)
            initPlainRender(code);
        if (m_renderer) {
            if (code != 0 && global)
                global->setEffectRenderMothod(code);
            break;
        }
    }
    if (!m_renderer)
        return;
    if (!m_renderer->supportsSize(m_width, m_height)) {
        logf2("EffectsCommander: Render dont support texture resolution %dx%d", m_width, m_height);
        releaseRenderer();
        m_rendererChosen = true; // no other back end is tried, now or at the next tick
        return;
    }
    setUpBackground();
    m_effect = effects_render::makeEffect();
    if (m_effect)
        m_effect->setRenderer(m_renderer);
}

void EffectsCommander::setCrashFlag(bool dx10, bool on)
{
    settings::QuorvanSettings* root = settingsRoot();
    if (!root)
        return;
    auto global = root->getGlobalSettings();
    if (dx10)
        global->setDirectx10RenderCrashFail(on);
    else
        global->setOpenglCrashFail(on);
    // The file holds the flag before the risky step runs.
    global->save();
}

void EffectsCommander::initGuardedRender(int code)
{
    const bool dx10 = code == RenderBase::KindDx10;
    const char* label = dx10 ? "DX10" : "OpenGl";
    setCrashFlag(dx10, true);
    if (dx10) {
        m_renderer = effects_render::makeDx10Render();
        log("EffectsCommander: Initialize DX10 render");
    } else {
        log("EffectsCommander: Initialize OpenGl render");
        m_renderer = effects_render::makeOpenGlRender();
        if (m_renderer) {
            settings::QuorvanSettings* root = settingsRoot();
            m_renderer->setUsePbo(root ? static_cast<bool>(root->getGlobalSettings()->getOpenglPbo()) : true);
            m_renderer->setMipmapMode(0);
        }
    }
    flushLog();
    startRenderer(label);
    setCrashFlag(dx10, false);
}

void EffectsCommander::initPlainRender(int code)
{
    const bool software = code == RenderBase::KindSoftware;
    log(software ? "EffectsCommander: Initialize Software render" : "EffectsCommander: Initialize Simple Software render");
    m_renderer = software ? effects_render::makeSoftwareRender() : effects_render::makeSimpleRender();
    startRenderer(software ? "Software" : "Simple Software");
}

void EffectsCommander::startRenderer(const char* label)
{
    if (!m_renderer)
        return;
    bool started = false;
    try {
        started = m_renderer->Initialize(m_width, m_height);
        if (!started)
            logf1("EffectsCommander: Initialize %s render failed", label);
    } catch (const std::exception& e) {
        logf2("EffectsCommander: Initialize %s: *** EXCEPTION ***: %s", label, e.what());
    } catch (...) { // catch-all: back-end-start
        logf1("EffectsCommander: Initialize %s: *** EXCEPTION ***", label);
    }
    // A back end that cannot start is not kept, so the next candidate is tried.
    if (!started) {
        delete m_renderer;
        m_renderer = nullptr;
    }
}

void EffectsCommander::setUpBackground()
{
    // Top corners dark grey, bottom corners black.
    const float colors[12] = {0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    m_renderer->SetBackgroundColors(colors);
    settings::QuorvanSettings* root = settingsRoot();
    if (!root)
        return;
    const std::string path = root->getGlobalSettings()->getEffectBackgroundImagePath();
    if (path.empty())
        return;
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    if (!effects_render::loadImage(path, pixels, width, height) || width <= 0 || height <= 0
        || pixels.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
        logf1("EffectsCommander: Can't load image (%s)", path);
        return;
    }
    if (!m_renderer->SetBackgroundImage(reinterpret_cast<const uint8_t*>(pixels.data()), width, height, 32))
        logf1("EffectsCommander: Can't set background image image (%s)", path);
}

void EffectsCommander::safeRenderOneFrame(uint8_t* frame)
{
    log("EffectsCommander:: Safe render one frame");
    if (!m_renderer)
        return;
    const int kind = m_renderer->kind();
    const bool dx10 = kind == RenderBase::KindDx10;
    // Only the hardware back ends can take the process down in a driver. A software back end
    // chosen after an OpenGL crash must not clear that back end's flag, or the next start would
    // try OpenGL again.
    const bool guarded = dx10 || kind == RenderBase::KindOpenGl || kind == RenderBase::KindOpenGlWindow;
    if (guarded)
        setCrashFlag(dx10, true);
    log("EffectsCommander: Initialize OpenGl render");
    flushLog();
    drawScene(frame);
    if (guarded)
        setCrashFlag(dx10, false);
}

void EffectsCommander::drawScene(uint8_t* frame)
{
    try {
        m_renderer->BeginScene(frame);
        if (m_effect)
            m_effect->drawAll();
        m_renderer->EndScene();
    } catch (const std::exception& e) {
        logf1("EffectsCommander: Draw OpenGl: *** EXCEPTION ***: %s", e.what());
    } catch (...) { // catch-all: scene
        log("EffectsCommander: Draw OpenGl: *** EXCEPTION ***");
    }
}
