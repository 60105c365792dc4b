#include "pipeline/PreviewCommander.h"

#include "audio/AudioPlayBase.h"
#include "core/AudioFrame.h"
#include "core/CommandPacket.h"
#include "core/CommandHandlers.h"
#include "core/Commands.h"
#include "core/DebugLog.h"
#include "core/Log.h"
#include "core/PacketQueue.h"
#include "core/SampleFormat.h"
#include "core/VideoFrame.h"
#include "core/settings/QuorvanSettings.h"
#include "core/text/TextHelpers.h"
#include "os/Semaphore.h"
#include "os/Time.h"
#include "os/WaitableTimer.h"
#include "core/GlobalMemoryAllocator.h"
#include "pipeline/ColorspaceConverterCommander.h"
#include "pipeline/PipelineEnvironment.h"
#include "video/kernels/Drawing.h"

#include <QByteArray>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr std::uint32_t kInkBlack = 0xFF000000u;
constexpr std::uint32_t kBackgroundYellow = 0xFFFFFF00u;
constexpr std::uint32_t kBackgroundWhite = 0xFFFFFFFFu;
constexpr int kFrameInfoLine = 0;
constexpr int kSyncTestLine = 8;
constexpr int kTextX = 10;
constexpr int kTextRowHeight = 16;
// A DisplayTextCmd line beyond this is refused: lines that far up are off any picture, and the
// line number must not make the stage grow its table without bound.
constexpr int kMaxTextLines = 64;
constexpr double kSyncWindowMs = 200.0;
constexpr double kFlashShare = 0.65;
constexpr int kFlashLevel = 64;
constexpr int kClickHigh = 30001;
constexpr int kClickLow = -30000;

// A copy that shares no data with the text it came from: the lines are read and written under
// the text lock only, while the command's text goes on living on the sender's thread.
QString detached(const QString& text)
{
    return QString(text.constData(), text.size());
}

bool isRgb(const VideoFrame& frame)
{
    return frame.pixelFormat == PixelRGB24 || frame.pixelFormat == PixelRGB32;
}

int bytesPerPixel(const VideoFrame& frame)
{
    return frame.pixelFormat == PixelRGB32 ? 4 : 3;
}

// True when the picture's rows, as its header describes them, lie inside its buffer.
bool rowsInside(const VideoFrame& frame)
{
    if (!frame.data || frame.width <= 0 || frame.height <= 0 || frame.stride <= 0)
        return false;
    const long long packed = static_cast<long long>(frame.width) * bytesPerPixel(frame);
    return frame.stride >= packed && static_cast<long long>(frame.stride) * frame.height <= frame.length;
}

} // namespace

struct PreviewCommander::Handled : CommandList<DisplayTextCmd, DisplayDebugInfoCmd, Traced<AudioPreviewSetCmd>> {};

PreviewCommander::PreviewCommander(CommandTarget* parent, const std::string& name, Seams seams)
    : CommandTarget(parent, name, true), m_seams(std::move(seams)),
      m_pictures(std::make_unique<PacketQueue>(std::make_shared<Semaphore>(0))),
      m_sounds(std::make_unique<PacketQueue>(std::make_shared<Semaphore>(0)))
{
    handleCommands<Handled>(this, [](auto& self, auto& c) { return self.on(c); });
    setKind(kKind);
    if (!m_seams.armTimer || !m_seams.waitTimer)
        m_timer = std::make_unique<WaitableTimer>();
}

PreviewCommander::~PreviewCommander()
{
    // The worker reads the queues, the player and the timer: it ends before they go.
    stopThreads(false);
    {
        MutexLocker lock(m_playerLock);
        closePlayerLocked();
    }
    m_pictures.reset();
    m_sounds.reset();
}

// ---- seams --------------------------------------------------------------------------------

double PreviewCommander::now() const
{
    return m_seams.now ? m_seams.now() : elapsedMs();
}

void PreviewCommander::armTimer(double ms)
{
    if (m_timer)
        m_timer->set(ms);
    else
        m_seams.armTimer(ms);
}

void PreviewCommander::waitTimer()
{
    if (m_timer)
        m_timer->wait();
    else
        m_seams.waitTimer();
}

void PreviewCommander::execute(Command& command)
{
    if (m_seams.execute)
        m_seams.execute(command);
    else
        executeAtPipelineRoot(command);
}

settings::QuorvanSettings* PreviewCommander::settingsRoot() const
{
    return m_seams.settings ? m_seams.settings() : pipelineSettings();
}

bool PreviewCommander::previewShown() const
{
    if (m_seams.previewShown)
        return m_seams.previewShown();
    const auto& shown = pipelineEnvironment().previewShown;
    return !shown || shown();
}

PacketMemoryAllocator* PreviewCommander::allocator() const
{
    if (m_seams.allocator)
        return m_seams.allocator();
    return pipelineAllocator();
}

// ---- tree ---------------------------------------------------------------------------------

void PreviewCommander::initialize()
{
    ShowInitializingProgressCmd progress(studioText(QT_TRANSLATE_NOOP("GlobalCommander", "Initialize preview")));
    execute(progress);
    {
        MutexLocker lock(m_textLock);
        m_lines.assign(kTextLineCount, DisplayTextLine{});
    }
    CommandTarget::initialize();
}

void PreviewCommander::on(const DisplayTextCmd& text)
{
    if (!m_debugText.load())
        return;
    if (text.line < 0 || text.line >= kMaxTextLines)
        return;
    MutexLocker lock(m_textLock);
    if (static_cast<int>(m_lines.size()) < text.line + 1)
        m_lines.resize(static_cast<std::size_t>(text.line) + 1);
    DisplayTextLine& line = m_lines[static_cast<std::size_t>(text.line)];
    line.text = detached(text.text);
    line.textColour = text.textColour;
    line.backgroundColour = text.backgroundColour;
}

void PreviewCommander::on(const DisplayDebugInfoCmd& c)
{
    m_debugText = c.show;
}

void PreviewCommander::on(const AudioPreviewSetCmd& c)
{
    const bool on = c.monitor;
    m_audioPreview = on;
    if (on)
        m_openFailed = false;
    else
        m_sounds->clear(); // the worker closes the player at its next step
}

void PreviewCommander::ReceivePacket(Packet*, int) {}

// ---- the chain's side ---------------------------------------------------------------------

bool PreviewCommander::beforeEnqueue(Packet* packet, int inPin)
{
    if (!packet)
        return false;
    // The debug text and the sync test read and draw RGB: with either on, a YUV picture goes on
    // as RGB, converted once here.
    if (inPin == VideoPin && packet->type == Packet::Video && (m_debugText.load() || m_syncTest.load())) {
        packet = ColorspaceConverterCommander::asRgb32(static_cast<VideoFrame*>(packet));
        if (!packet)
            return false;
    }
    if (m_syncTest.load())
        syncTest(packet);
    if (inPin == AudioPin && packet->type == Packet::Audio && m_hasPlayer.load())
        copySound(static_cast<const AudioFrame*>(packet));
    if (inPin == VideoPin && packet->type == Packet::Video) {
        auto* frame = static_cast<VideoFrame*>(packet);
        if (m_debugText.load())
            burnText(frame);
        if (!copyPicture(frame)) {
            reportNoMemory("PreviewCommander");
            delete packet;
            return false;
        }
    }
    if (packet->type == Packet::Command) {
        auto* marker = static_cast<CommandPacket*>(packet);
        if (marker->kind == CommandPacket::Start) {
            if (m_startCount++ == 0)
                OnStartCommandPacket(marker);
        } else if (marker->kind == CommandPacket::Stop) {
            if (m_startCount-- == 1)
                OnStopCommandPacket();
        } else {
            delete packet;
            return false;
        }
    }
    sendPacket(packet, inPin);
    return false; // passed on: nothing is queued
}

bool PreviewCommander::copyPicture(VideoFrame* frame)
{
    // Nothing is copied outside a broadcast (the worker would never take it), while no preview
    // is on screen, nor what the window cannot show. A YUV picture's copy is its RGB32 form.
    if (!m_active.load() || !previewShown())
        return true;
    if (frame->pixelFormat == PixelYUV12) {
        VideoFrame* copy = ColorspaceConverterCommander::convertVideoFrameToRgb32(*frame, 0, 0);
        if (!copy)
            return true; // a picture the converter refused (and logged) has no preview copy
        m_pictures->push(copy);
        return true;
    }
    if (!isRgb(*frame) || !rowsInside(*frame))
        return true;
    const int packed = frame->width * bytesPerPixel(*frame);
    const int length = packed * frame->height;
    auto* copy = new VideoFrame(frame, length, allocator());
    if (!copy->data || copy->length < length) {
        delete copy;
        return false;
    }
    if (frame->stride == packed) {
        std::memcpy(copy->data, frame->data, static_cast<std::size_t>(length));
    } else {
        for (int row = 0; row < frame->height; ++row)
            std::memcpy(copy->data + static_cast<std::size_t>(row) * packed,
                        frame->data + static_cast<std::size_t>(row) * frame->stride, static_cast<std::size_t>(packed));
    }
    copy->stride = packed; // the window reads packed rows
    m_pictures->push(copy);
    return true;
}

void PreviewCommander::copySound(const AudioFrame* frame)
{
    if (!frame->data || frame->length <= 0 || frame->sampleFormat != SampleS16Le)
        return;
    {
        MutexLocker lock(m_playerLock);
        if (frame->sampleRate != m_sampleRate || frame->channels != m_channels)
            return; // the player was opened for the level's format
    }
    AudioFrame* copy = frame->createLike(frame->length, allocator());
    if (!copy->data || copy->length < frame->length) {
        delete copy;
        return; // the sound goes on; only its preview copy is missing
    }
    std::memcpy(copy->data, frame->data, static_cast<std::size_t>(frame->length));
    copy->secondText = frame->secondText;
    m_sounds->push(copy);
}

QString PreviewCommander::frameInfoText(int tag, double timeMs, double previousMs)
{
    const long long ms = std::max(0LL, static_cast<long long>(timeMs));
    return QString("Frame %1 Ts(%2:%3:%4:%5) Dt(%6)")
        .arg(tag)
        .arg(ms / 3600000, 2, 10, QChar('0'))
        .arg((ms / 60000) % 60, 2, 10, QChar('0'))
        .arg((ms / 1000) % 60, 2, 10, QChar('0'))
        .arg(ms % 1000, 3, 10, QChar('0'))
        .arg(timeMs - previousMs, 0, 'f', 2);
}

void PreviewCommander::burnText(VideoFrame* frame)
{
    const double t = frame->timeStamp;
    if (m_previousTime < 0)
        m_previousTime = t;
    DisplayTextCmd info(frameInfoText(frame->tag, t, m_previousTime), kFrameInfoLine, kInkBlack, kBackgroundYellow);
    execCommand(&info);
    m_previousTime = t;

    if (!isRgb(*frame) || !rowsInside(*frame))
        return;
    const int bpp = bytesPerPixel(*frame);
    if (frame->stride % bpp != 0)
        return;
    // The kernel walks packed rows: given the stride's width it reaches every row; a long text
    // may then run on into the row padding, which nobody shows.
    const int rowPixels = frame->stride / bpp;
    const bool bottomUp = frame->bottomUp != 0;
    MutexLocker lock(m_textLock);
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const DisplayTextLine& line = m_lines[i];
        if (line.text.isEmpty())
            continue;
        const int y = bottomUp ? kTextRowHeight * static_cast<int>(i)
                               : frame->height - kTextRowHeight * static_cast<int>(i) - kTextRowHeight;
        const QByteArray bytes = line.text.toLatin1();
        kernels::drawText32(frame->data, rowPixels, frame->height, bpp,
                            bytes.constData(), bytes.size(), kTextX, y, line.textColour, line.backgroundColour, !bottomUp);
    }
}

void PreviewCommander::syncTest(const Packet* packet)
{
    if (packet->type == Packet::Video) {
        const auto* frame = static_cast<const VideoFrame*>(packet);
        if (!isRgb(*frame) || !rowsInside(*frame) || frame->timeStamp <= m_lastFlash + kSyncWindowMs)
            return;
        const int bpp = bytesPerPixel(*frame);
        long long bright = 0;
        for (int row = 0; row < frame->height; ++row) {
            const std::uint8_t* p = frame->data + static_cast<std::size_t>(row) * frame->stride;
            for (int x = 0; x < frame->width; ++x, p += bpp)
                if (p[0] > kFlashLevel || p[1] > kFlashLevel || p[2] > kFlashLevel)
                    ++bright;
        }
        if (bright <= kFlashShare * frame->width * frame->height)
            return;
        m_lastFlash = frame->timeStamp;
        const double m = m_lastClick - frame->timeStamp;
        if (m_lastClick > 0 && std::fabs(m) < kSyncWindowMs) {
            DisplayTextCmd text(QString("TestAsync %1").arg(m, 0, 'f', 2), kSyncTestLine, kInkBlack, kBackgroundWhite);
            execute(text);
            logf1("Async From video %.2fms", m);
        }
        return;
    }
    if (packet->type != Packet::Audio)
        return;
    const auto* frame = static_cast<const AudioFrame*>(packet);
    if (frame->sampleFormat != SampleS16Le || !frame->data || frame->channels <= 0 || frame->sampleRate <= 0
        || frame->timeStamp <= m_lastClick + kSyncWindowMs)
        return;
    const int count = frame->length / 2;
    for (int i = 0; i < count; ++i) {
        std::int16_t v;
        std::memcpy(&v, frame->data + static_cast<std::size_t>(i) * 2, sizeof v);
        if (v < kClickHigh && v >= kClickLow)
            continue;
        m_lastClick = frame->timeStamp + (i / frame->channels) * 1000.0 / frame->sampleRate;
        const double o = m_lastClick - m_lastFlash;
        if (m_lastFlash > 0 && std::fabs(o) < kSyncWindowMs) {
            DisplayTextCmd text(QString("TestAsync %1").arg(o, 0, 'f', 2), kSyncTestLine, kInkBlack, kBackgroundWhite);
            execute(text);
            logf1("Async From audio %.2fms", o);
        }
        return; // the samples after the first loud one are not examined
    }
}

void PreviewCommander::OnStartCommandPacket(CommandPacket* packet)
{
    auto* progress =
        new ShowStartingProgressCmd(studioText(QT_TRANSLATE_NOOP("GlobalCommander", "Initializing preview")));
    if (m_seams.post)
        m_seams.post(progress);
    else
        CommandTarget::post(progress);
    log("PreviewCommander::StartBroadcast");

    settings::QuorvanSettings* root = settingsRoot();
    bool audioPreview = false;
    int rate = 0, channels = 0;
    if (root) {
        auto global = root->getGlobalSettings();
        m_debugText = global->getDisplayDebugInfo();
        m_syncTest = global->getAsyncTestDetect();
        audioPreview = global->getPreviewAudio();
        auto general = root->getCurrentGeneralSettings();
        rate = general->getAudioSamplesPerSeconds();
        channels = general->getAudioNumChannels();
    }

    m_trimmed = 0;
    m_previousTime = -1.0;
    m_carried = 0.0;
    m_lastClick = 0.0;
    m_lastFlash = 0.0;
    m_active = true;

    // A black picture in the window until the first real one; the handler only reads it
    // during the call.
    std::vector<std::uint8_t> black(static_cast<std::size_t>(kBlackWidth) * kBlackHeight * 3, 0);
    PreviewCmd blank(black.data(), kBlackWidth, kBlackHeight, 24, kPreviewTarget);
    execute(blank);

    {
        MutexLocker lock(m_playerLock);
        closePlayerLocked();
        m_sampleRate = rate;
        m_channels = channels;
        m_audioPreview = audioPreview;
        m_openFailed = false;
        if (audioPreview)
            openPlayerLocked();
    }
    {
        MutexLocker lock(m_textLock);
        for (DisplayTextLine& line : m_lines)
            line.text.clear();
    }
    CommandTarget::OnStartCommandPacket(packet);
    m_semaphore->release(1);
}

void PreviewCommander::OnStopCommandPacket()
{
    log("PreviewCommander::StopBroadcast enter");
    m_active = false;
    clearQueues();
    {
        MutexLocker lock(m_playerLock);
        closePlayerLocked();
    }
    CommandTarget::OnStopCommandPacket();
    log("PreviewCommander::StopBroadcast leave");
}

void PreviewCommander::clearQueues()
{
    m_pictures->clear();
    m_sounds->clear();
}

// ---- the player ---------------------------------------------------------------------------

void PreviewCommander::openPlayerLocked()
{
    if (m_player || m_openFailed)
        return;
    m_player.reset(m_seams.makePlayer ? m_seams.makePlayer() : createAudioPlayer());
    if (m_player && !m_player->Create(m_sampleRate, m_channels, 16)) {
        logf2("PreviewCommander: the audio player cannot play %d Hz, %d channels", m_sampleRate, m_channels);
        m_player->Stop();
        m_player.reset();
        m_openFailed = true; // no new try before the next start or switch-on
    }
    m_hasPlayer = m_player != nullptr;
}

void PreviewCommander::closePlayerLocked()
{
    if (m_player) {
        m_player->Stop();
        m_player.reset();
    }
    m_hasPlayer = false;
}

void PreviewCommander::adjustPlayer()
{
    MutexLocker lock(m_playerLock);
    const bool on = m_audioPreview.load();
    if (!on && m_player)
        closePlayerLocked();
    else if (on && !m_player && m_active.load())
        openPlayerLocked();
}

// ---- the worker ---------------------------------------------------------------------------

int PreviewCommander::threadLoop()
{
    workerLoopStarted();
    while (awaitNextPass()) {
        while (m_active.load() && m_running.load())
            runStep();
    }
    // The normal end of every worker at each stop and at the exit: a line of the log, not a warning.
    log(QString("%1 exited from it's thread loop").arg(QString::fromStdString(name())));
    return 1;
}

void PreviewCommander::runStep()
{
    if (m_hasPlayer.load())
        pictureAndSoundStep();
    else
        pictureStep();
    adjustPlayer();
}

void PreviewCommander::idleWait()
{
    armTimer(kIdleWaitMs);
    waitTimer();
}

void PreviewCommander::showPaced(VideoFrame* picture, double waitMs, double t0)
{
    const double wait = std::min(waitMs, kLongestWaitMs);
    armTimer(wait);
    PreviewCmd show(picture->data, picture->width, picture->height, picture->bitsPerPixel(), kPreviewTarget,
                    picture->bottomUp != 0);
    execute(show);
    delete picture;
    waitTimer();
    m_carried = wait - (now() - t0);
}

void PreviewCommander::pictureStep()
{
    if (m_pictures->size() <= 1 || !m_active.load()) {
        idleWait();
        return;
    }
    const double t0 = now();
    const int count = m_pictures->size();
    if (count > kPictureLimit)
        m_trimmed += m_pictures->dropRandom(count - kPictureKeptWithoutSound);
    VideoFrame* picture = nullptr;
    double wait = 0.0;
    m_pictures->lock();
    PacketQueue::View queued = m_pictures->packets();
    if (queued.size() >= 2) {
        picture = static_cast<VideoFrame*>(m_pictures->popLocked());
        wait = queued[0]->timeStamp - picture->timeStamp + m_carried.load();
    }
    m_pictures->unlock();
    if (picture)
        showPaced(picture, wait, t0);
    else
        idleWait(); // emptied by a stop meanwhile
}

void PreviewCommander::pictureAndSoundStep()
{
    if (m_pictures->isEmpty() || m_sounds->isEmpty() || !m_active.load()) {
        idleWait();
        return;
    }
    const double t0 = now();
    const int pictures = m_pictures->size();
    const int sounds = m_sounds->size();
    if (pictures > kPictureAndSoundLimit && sounds > kPictureAndSoundLimit) {
        m_trimmed += m_pictures->dropRandom(pictures - kPictureAndSoundKept);
        m_sounds->dropRandom(sounds - kPictureAndSoundKept);
    }

    VideoFrame* selected = nullptr;
    double shown = 0.0;
    {
        MutexLocker playerLock(m_playerLock);
        if (m_player) {
            m_pictures->lock();
            m_sounds->lock();
            PacketQueue::View video = m_pictures->packets();
            PacketQueue::View audio = m_sounds->packets();
            if (video.size() > 0 && audio.size() > 0) {
                const double vF = video[0]->timeStamp, vL = video[video.size() - 1]->timeStamp;
                const double aF = audio[0]->timeStamp, aL = audio[audio.size() - 1]->timeStamp;
                const double play = m_player->GetPlayPosition();
                if (aL > vF && vL + kSoundLeadMs > aF) {
                    while (m_player->GetQueuedDuration() < kSoundLeadMs && audio.size() > 0) {
                        Packet* sound = m_sounds->popLocked();
                        m_player->Write(sound->data, sound->length, sound->timeStamp);
                        delete sound;
                    }
                    while (video.size() >= 2) {
                        Packet* p = video[0];
                        if (p->timeStamp - play > kToleranceMs)
                            break; // still early
                        m_pictures->popLocked();
                        if (play - p->timeStamp > kToleranceMs) {
                            delete p; // too late
                            continue;
                        }
                        selected = static_cast<VideoFrame*>(p);
                        shown = video[0]->timeStamp - p->timeStamp;
                        break;
                    }
                }
            }
            m_sounds->unlock();
            m_pictures->unlock();
        }
    }
    if (selected)
        showPaced(selected, m_carried.load() + shown, t0);
    else
        idleWait();
}

// ---- views for callers --------------------------------------------------------------------

int PreviewCommander::queuedPictures()
{
    return m_pictures->size();
}

int PreviewCommander::queuedSounds()
{
    return m_sounds->size();
}

std::vector<DisplayTextLine> PreviewCommander::textLines()
{
    MutexLocker lock(m_textLock);
    std::vector<DisplayTextLine> lines = m_lines;
    for (DisplayTextLine& line : lines)
        line.text = detached(line.text);
    return lines;
}
