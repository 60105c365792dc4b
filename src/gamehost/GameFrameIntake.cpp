#include "gamehost/GameFrameIntake.h"

#include "core/DebugLog.h"
#include "core/Log.h"
#include "core/VideoFrame.h"
#include "ludocap/core/AgentHandles.h"
#include "ludocap/core/SharedSection.h"
#include "os/Time.h"
#include "video/kernels/Drawing.h"
#include "video/kernels/FrameUtils.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

namespace {

// The log line of each refusal: its reason, then what the block said and the file's size.
struct RefusalText {
    GameFrameIntake::Refusal why;
    const char* text;
};
constexpr RefusalText kRefusalTexts[] = {
    {GameFrameIntake::Refusal::Geometry, "a picture size out of bounds"},
    {GameFrameIntake::Refusal::FileSize, "not the size of its frame file"},
    {GameFrameIntake::Refusal::NoMemory, "no memory for its copy"},
};

const char* refusalText(GameFrameIntake::Refusal why)
{
    for (const RefusalText& row : kRefusalTexts)
        if (row.why == why)
            return row.text;
    return "";
}

// A field of the block as it is now: another process may be writing it.
int32_t fieldNow(int32_t& field)
{
    return std::atomic_ref<int32_t>(field).load(std::memory_order_relaxed);
}

} // namespace

GameFrameIntake::GameFrameIntake(Setup setup) : m_setup(std::move(setup)) {}

GameFrameIntake::~GameFrameIntake()
{
    delete m_held;
}

double GameFrameIntake::now() const
{
    return m_setup.now ? m_setup.now() : elapsedMs();
}

void GameFrameIntake::start(bool showHud, bool gpuResizer)
{
    delete m_held;
    m_held = nullptr;
    m_emptyCount = 0;
    m_lastEmptyLog = 0;
    if (m_recording)
        return;
    m_recording = true;
    m_refusedLogged = false;
    m_refused = m_logged = {};
    m_toldUnreadable = false;
    m_asked = false;
    m_answered = false;
    m_stalled = false;
    m_silentSince = -1;
    sg_Dll->SetHUDVisible(showHud);
    m_sendReady.create(ludocap::kSendReadyEvent, false, false);
    m_gameReady.create(ludocap::kGameReadyEvent, false, false);
    m_connect.create(ludocap::kConnectEvent, false, false);
    m_disconnect.create(ludocap::kDisconnectEvent, false, false);
    m_mappingA.close();
    m_mappingB.close();
    sg_Dll->SetGPUResize(gpuResizer);
    sg_Dll->SetRecordStateView(true);
    sg_Dll->put_RecordStart(true);
    sg_Dll->put_RecordStop(false);
    sg_Dll->put_Pause(false);
    sg_Dll->put_Resume(false);
}

VideoFrame* GameFrameIntake::stop()
{
    log("GameCaptureCommander::OnStopCommandPacket() enter");
    VideoFrame* held = m_held;
    m_held = nullptr;
    sg_Dll->put_RecordStop(true);
    m_sendReady.close();
    m_gameReady.close();
    m_connect.close();
    m_disconnect.close();
    sg_SharedFrame->Create(true);
    m_recording = false;
    m_watch.stop();
    log("GameCaptureCommander::OnStopCommandPacket() leave");
    return held;
}

bool GameFrameIntake::gameClosed()
{
    return m_disconnect.isValid() && m_disconnect.wait(0);
}

void GameFrameIntake::logEmpty(const char* format)
{
    const double t = now();
    if (t - m_lastEmptyLog > kEmptyLogIntervalMs) {
        m_lastEmptyLog = t;
        logf1(format, m_emptyCount);
    }
}

VideoFrame* GameFrameIntake::copyOfHeld()
{
    auto* copy = new (std::nothrow) VideoFrame(m_held, 0, m_setup.allocator);
    if (!copy || !copy->data) {
        log("GameCaptureCommander::get_frame *** Error no memory ***");
        delete copy;
        return nullptr;
    }
    copy->timeStamp = m_held->timeStamp = now();
    return copy;
}

VideoFrame* GameFrameIntake::blackFrame()
{
    const int stride = kBlackWidth * 4;
    auto* frame = new (std::nothrow) VideoFrame(stride * kBlackHeight, 0, m_setup.allocator);
    if (!frame || !frame->data) {
        log("GameCaptureCommander::get_frame *** Error no memory ***");
        delete frame;
        return nullptr;
    }
    std::memset(frame->data, 0, static_cast<std::size_t>(frame->length));
    frame->timeStamp = now();
    // A picture the stages after the source can take like any game picture.
    frame->pixelFormat = PixelRGB32;
    frame->width = kBlackWidth;
    frame->height = kBlackHeight;
    frame->stride = stride;
    frame->bottomUp = 1;
    frame->sourceId = kSourceId;
    frame->sourceKind = VideoFrame::SourceGame;
    frame->setAspectRatio(double(kBlackWidth) / kBlackHeight);
    return frame;
}

VideoFrame* GameFrameIntake::lostSignalFrame()
{
    if (m_lostSignal.empty())
        m_lostSignal = kernels::lostSignalPicture(kLostSignalWidth, kLostSignalHeight);
    auto* frame = new (std::nothrow) VideoFrame(static_cast<int>(m_lostSignal.size()), 0, m_setup.allocator);
    if (!frame || !frame->data) {
        log("GameCaptureCommander::get_frame *** Error no memory ***");
        delete frame;
        return nullptr;
    }
    std::memcpy(frame->data, m_lostSignal.data(), m_lostSignal.size());
    frame->timeStamp = now();
    frame->placeholder = 1;
    frame->pixelFormat = PixelRGB24;
    frame->width = kLostSignalWidth;
    frame->height = kLostSignalHeight;
    frame->stride = kLostSignalWidth * 3;
    frame->bottomUp = 0; // the picture's top row comes first
    frame->sourceId = kSourceId;
    frame->sourceKind = VideoFrame::SourceGame;
    frame->setAspectRatio(double(kLostSignalWidth) / kLostSignalHeight);
    return frame;
}

bool GameFrameIntake::openFrameFile(ludocap::SharedMapping& mapping, bool useB)
{
    const char* field = useB ? sg_SharedFrame->m_nameB : sg_SharedFrame->m_nameA;
    const std::string name(field, fieldTextLength(field, CCatcherSharedFrame::kNameSize));
    const auto game = static_cast<int>(std::atomic_ref<uint32_t>(sg_SharedFrame->m_dwProcessId).load());
    const ludocap::SealedOpen opened = mapping.openSealed(game, name.c_str(), 1, false, true);
    if (opened == ludocap::SealedOpen::Opened)
        return true;
    const char* why = opened == ludocap::SealedOpen::NotSealed ? "is not sealed against shortening"
                      : opened == ludocap::SealedOpen::Unfit   ? "is not a private file of this user"
                                                               : nullptr;
    if (why && !m_refusedLogged) {
        logf2("GameCaptureCommander::get_frame the game's frame file %s %s: refused", name.c_str(), why);
        m_refusedLogged = true;
    }
    return false;
}

VideoFrame* GameFrameIntake::refuse(const Refused& refused)
{
    // Said again only when the reason or what the block says changes: a block that stays wrong,
    // or a writer that keeps writing the same fields, is one line.
    if (refused != m_logged)
        logf5("GameCaptureCommander::get_frame the game's picture is refused: %s (%d x %d, %d bits, frame file of %s bytes)",
              refusalText(refused.why), refused.width, refused.height, refused.bpp, std::to_string(refused.fileBytes));
    m_refused = m_logged = refused;
    if (!m_toldUnreadable) {
        m_toldUnreadable = true;
        if (m_setup.pictureUnreadable)
            m_setup.pictureUnreadable();
    }
    return nullptr;
}

VideoFrame* GameFrameIntake::tick()
{
    m_watch.asked(now());
    VideoFrame* fresh = getFrame();
    if (fresh && fresh->length == 0) {
        delete fresh;
        fresh = nullptr;
    }
    if (fresh) {
        m_watch.delivered(now());
        VideoFrame* out = m_held;
        m_held = fresh;
        return out;
    }
    ++m_emptyCount;
    if (m_stalled) {
        // A game silent past the notice: the lost-source picture, not its frozen last one.
        logEmpty("GameCaptureCommander:: Empty Game Frame, the game does not answer: Send Lost Signal (total %d)");
        if (VideoFrame* lost = lostSignalFrame())
            return lost;
    }
    if (m_held) {
        logEmpty("GameCaptureCommander:: Empty Game Frame, Send Previous frame duplication (total %d)");
        return copyOfHeld();
    }
    logEmpty("GameCaptureCommander:: Empty Game Frame, Send Black Frame (total %d)");
    return blackFrame();
}

void GameFrameIntake::noteStall(bool stalled)
{
    if (stalled == m_stalled || (stalled && !m_answered))
        return;
    m_stalled = stalled;
    log(stalled ? "GameCaptureCommander::get_frame the game stopped answering: the lost-signal picture airs"
                : "GameCaptureCommander::get_frame the game answers again");
    if (m_setup.onStall)
        m_setup.onStall(stalled);
}

bool GameFrameIntake::awaitAnswer()
{
    if (askAgent()) {
        m_silentSince = -1;
        m_answered = true;
        noteStall(false);
        return true;
    }
    const double t = now();
    if (m_silentSince < 0)
        m_silentSince = t;
    if (t - m_silentSince >= kStallNoticeMs)
        noteStall(true);
    return false;
}

bool GameFrameIntake::askAgent()
{
    // One request at a time: a game that did not answer in time keeps its request, and each tick
    // only looks whether the answer came, so a game stopped or holding an event costs no tick a
    // wait, and an answer always belongs to the one request (the agent writes the other buffer
    // after answering, and is asked again only after this read).
    if (m_asked) {
        if (m_gameReady.waitFor(0) == ludocap::EventWait::Set) {
            m_asked = false;
            return true;
        }
        // An agent that lost the request (one that began again) is asked anew now and then,
        // still without a wait; an answer before this is dropped like any earlier one.
        if (now() - m_askedAt >= kGameReadyWaitMs && m_sendReady.reset() && m_gameReady.reset() && m_sendReady.set())
            m_askedAt = now();
        return false;
    }
    // Only an answer to this request counts: a game-ready left set by an answer the agent gave
    // before its events were made anew is dropped. A game that holds an event lets no request
    // be made.
    if (!m_gameReady.reset() || !m_sendReady.set())
        return false;
    if (m_gameReady.waitFor(kGameReadyWaitMs) == ludocap::EventWait::Set)
        return true;
    m_asked = true;
    m_askedAt = now();
    return false;
}

bool GameFrameIntake::takeNewNames()
{
    // The agent writes the names before the mark: what follows the mark's read sees them.
    std::atomic_ref<uint8_t> namesChanged(sg_SharedFrame->m_bNamesChanged);
    if (!namesChanged.load(std::memory_order_acquire))
        return false;
    // The agent named new mappings: the old views go, the new ones open on a later pull.
    m_mappingB.close();
    m_mappingA.close();
    namesChanged.store(0, std::memory_order_relaxed);
    return true;
}

VideoFrame* GameFrameIntake::getFrame()
{
    if (takeNewNames()) {
        m_asked = false; // a new agent may never answer what its predecessor was asked
        return nullptr;
    }
    if (!awaitAnswer())
        return nullptr;
    // The agent writes in this order: it names new buffers, then hands one over with the
    // picture's geometry and answers, then fills the other. An answer that came with new names
    // hands over a buffer of the new ones, which the views held here are not.
    if (takeNewNames())
        return nullptr;
    // What the agent published with this picture, read now and trusted for this pull only: a
    // write of another process into the block costs the one picture it spoils. No geometry at
    // all is the agent's word that the buffer it handed over holds no picture yet.
    Refused seen;
    seen.width = fieldNow(sg_SharedFrame->m_width);
    seen.height = fieldNow(sg_SharedFrame->m_height);
    seen.bpp = fieldNow(sg_SharedFrame->m_bpp);
    if (seen.width == 0 && seen.height == 0 && seen.bpp == 0)
        return nullptr;
    // Published by the agent before it signalled game-ready.
    const bool useB = std::atomic_ref<uint8_t>(sg_SharedFrame->m_bufferIndex).load(std::memory_order_acquire) != 0;
    ludocap::SharedMapping& mapping = useB ? m_mappingB : m_mappingA;
    if (!mapping.isOpen() && !openFrameFile(mapping, useB))
        return nullptr;
    seen.fileBytes = mapping.size();
    if ((seen.bpp != 24 && seen.bpp != 32) || seen.width <= 0 || seen.height <= 0 || seen.width > kMaxSide ||
        seen.height > kMaxSide) {
        seen.why = Refusal::Geometry;
        return refuse(seen);
    }
    const int width = seen.width, height = seen.height, bpp = seen.bpp;
    const int rowLength = bpp * width / 8;
    const std::size_t length = static_cast<std::size_t>(height) * static_cast<std::size_t>(rowLength);
    // The agent makes each frame file exactly one picture of its geometry: a picture of any
    // other size is not what the file holds, and the copy never reads past the view. The view
    // goes, so the next pull maps what the block names.
    if (length != mapping.size()) {
        seen.why = Refusal::FileSize;
        mapping.close();
        return refuse(seen);
    }
    auto* frame = new (std::nothrow) VideoFrame(static_cast<int>(length), m_frameCounter, m_setup.allocator);
    if (!frame || !frame->data) {
        delete frame;
        seen.why = Refusal::NoMemory;
        return refuse(seen);
    }
    m_refused = {};
    // The file is sealed against shrinking: every byte of the view stays backed. The game wrote
    // the picture on another processor and a later stage reads the copy: a streaming copy.
    kernels::copyStreaming(frame->data, mapping.data(), length);
    ++m_frameCounter;
    frame->timeStamp = now();
    frame->sourceId = kSourceId;
    frame->bottomUp = 1;
    frame->sourceKind = VideoFrame::SourceGame;
    frame->pixelFormat = bpp == 24 ? PixelRGB24 : PixelRGB32;
    frame->width = width;
    frame->height = height;
    frame->stride = rowLength;
    frame->setAspectRatio(double(width) / height);
    return frame;
}
