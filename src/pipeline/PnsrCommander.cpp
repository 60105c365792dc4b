#include "pipeline/PnsrCommander.h"

#include "core/CommandPacket.h"
#include "core/CommandHandlers.h"
#include "core/Commands.h"
#include "core/GlobalMemoryAllocator.h"
#include "core/DebugLog.h"
#include "core/Log.h"
#include "core/VideoFrame.h"
#include "core/settings/QuorvanSettings.h"
#include "core/tables/RtmpVideoCodec.h"
#include "os/Time.h"
#include "os/UserPaths.h"
#include "pipeline/PipelineEnvironment.h"
#include "video/kernels/ColorConvert.h"
#include "video/kernels/Drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

std::mutex g_viewMakerMutex;
PnsrCommander::ViewMaker& viewMaker()
{
    static PnsrCommander::ViewMaker maker;
    return maker;
}

int i420Bytes(int width, int height)
{
    return width * height * 15 / 10;
}

} // namespace

PnsrView::~PnsrView() = default;

void PnsrCommander::setViewMaker(ViewMaker maker)
{
    std::lock_guard lock(g_viewMakerMutex);
    viewMaker() = std::move(maker);
}

struct PnsrCommander::Handled : CommandList<Traced<StartBroadcastCmd, StopBroadcastCmd>> {};

PnsrCommander::PnsrCommander(CommandTarget* parent, const std::string& name, std::string folder)
    : CommandTarget(parent, name, false), m_folder(std::move(folder))
{
    handleCommands<Handled>(this, [](auto& self, auto& c) { return self.on(c); });
    setKind(kKind);
}

PnsrCommander::~PnsrCommander()
{
    clearQueues();
    if (m_csv)
        std::fclose(m_csv);
}

void PnsrCommander::initialize()
{
    if (settings::QuorvanSettings* root = pipelineSettings())
        m_graphOn = root->getGlobalSettings()->getPsnrGraph();
}

bool PnsrCommander::levelMeasures(int* width, int* height) const
{
    settings::QuorvanSettings* root = pipelineSettings();
    if (!root)
        return false;
    auto general = root->getCurrentGeneralSettings();
    if (width)
        *width = general->getWidgetWidth();
    if (height)
        *height = general->getWidgetHeight();
    const auto codec = static_cast<RtmpVideoCodec>(static_cast<int>(general->getRtmpVideoCodec()));
    return root->getGlobalSettings()->getPsnrCalc()
           && (codec == RtmpVideoCodec::H264Psnr || codec == RtmpVideoCodec::H264PsnrAlt);
}

void PnsrCommander::on(const StartBroadcastCmd&)
{
    if (levelMeasures(nullptr, nullptr)) {
        int w = 0, h = 0;
        levelMeasures(&w, &h);
        MutexLocker lock(m_lock);
        ViewMaker maker;
        {
            std::lock_guard makerLock(g_viewMakerMutex);
            maker = viewMaker();
        }
        if (maker)
            m_view.reset(m_graphOn ? maker(kGraphWidth, kGraphHeight) : maker(w, h));
    }
}

void PnsrCommander::on(const StopBroadcastCmd&)
{
    MutexLocker lock(m_lock);
    m_view.reset();
}

void PnsrCommander::OnStartCommandPacket(CommandPacket*)
{
    log("PnsrCommander::OnStartCommandPacket");
    m_measuring = levelMeasures(&m_width, &m_height);
    if (!m_measuring)
        return;
    const std::string folder = m_folder.empty() ? getUserDataFolder().toStdString() : m_folder;
    if (m_csv)
        std::fclose(m_csv);
    m_csv = std::fopen((folder + "Pnsr.csv").c_str(), "w");
    if (m_csv)
        std::fputs("FrameOR;FrameDEC;Pnsr;CalcTime\n", m_csv);
    else
        logf1("PnsrCommander: Can't open (%s)", folder + "Pnsr.csv");
    clearQueues();
    MutexLocker lock(m_lock);
    m_graph.assign(static_cast<std::size_t>(kGraphWidth) * kGraphHeight * 4, 0);
    m_history.assign(kGraphWidth, 0.0f);
    m_firstShown = 0;
    m_points = 0;
}

void PnsrCommander::OnStopCommandPacket()
{
    log("PnsrCommander::OnStopCommandPacket() enter");
    if (m_csv)
        std::fclose(m_csv);
    m_csv = nullptr;
    {
        MutexLocker lock(m_lock);
        m_graph.clear();
        m_history.clear();
    }
    clearQueues();
    m_measuring = false;
    log("PnsrCommander::OnStopCommandPacket() leave");
}

void PnsrCommander::clearQueues()
{
    for (Queue* q : {&m_source, &m_decoded}) {
        MutexLocker lock(q->mutex);
        for (VideoFrame* f : q->frames)
            delete f;
        q->frames.clear();
    }
}

VideoFrame* PnsrCommander::copyForComparison(const VideoFrame& frame)
{
    auto* copy = new VideoFrame(&frame, m_width * m_height * 4, pipelineAllocator());
    if (!copy->data) {
        delete copy;
        return nullptr;
    }
    copy->pixelFormat = PixelYUV12;
    const int w = m_width, h = m_height;
    uint8_t* y = copy->data;
    uint8_t* u = y + w * h;
    uint8_t* v = u + (w / 2) * (h / 2);
    const int64_t need = frame.pixelFormat == PixelYUV12 ? i420Bytes(w, h)
                         : frame.pixelFormat == PixelRGB32 ? int64_t{w} * h * 4
                         : frame.pixelFormat == PixelRGB24 ? int64_t{w} * h * 3
                                                           : 0;
    if (need == 0 || frame.length < need || !frame.data) {
        // A picture whose bytes cannot be read as its format is not compared.
        delete copy;
        return nullptr;
    }
    if (frame.pixelFormat == PixelYUV12)
        std::memcpy(copy->data, frame.data, static_cast<std::size_t>(i420Bytes(w, h)));
    else if (frame.pixelFormat == PixelRGB32)
        kernels::convertBgr32ToI420(frame.data, w, y, w, u, w / 2, v, w / 2, w, h);
    else
        kernels::convertBgr24ToI420(frame.data, w, y, w, u, w / 2, v, w / 2, w, h);
    return copy;
}

void PnsrCommander::ReceivePacket(Packet* packet, int inPin)
{
    if (!packet)
        return;
    if (inPin != Original && inPin != Decoded) {
        delete packet;
        return;
    }
    if (m_measuring && packet->type == Packet::Video) {
        auto* frame = static_cast<VideoFrame*>(packet);
        if (frame->width == m_width && frame->height == m_height) {
            if (VideoFrame* copy = copyForComparison(*frame)) {
                Queue& q = inPin == Original ? m_source : m_decoded;
                MutexLocker lock(q.mutex);
                q.frames.push_back(copy);
            }
            if (inPin == Decoded)
                match();
        } else {
            logf4(inPin == Original ? "PnsrCommander:: Invalid original frame (%dx%d) should be (%dx%d)"
                             : "PnsrCommander:: Invalid decompressed frame (%dx%d) should be (%dx%d)",
                  frame->width, frame->height, m_width, m_height);
        }
    }
    sendPacket(packet, inPin);
}

void PnsrCommander::match()
{
    for (;;) {
        VideoFrame* source = nullptr;
        VideoFrame* decoded = nullptr;
        {
            MutexLocker a(m_source.mutex);
            MutexLocker b(m_decoded.mutex);
            while (!m_source.frames.empty() && !m_decoded.frames.empty()
                   && m_source.frames.front()->tag < m_decoded.frames.front()->tag) {
                delete m_source.frames.front();
                m_source.frames.pop_front();
            }
            while (!m_source.frames.empty() && !m_decoded.frames.empty()
                   && m_source.frames.front()->tag > m_decoded.frames.front()->tag) {
                delete m_decoded.frames.front();
                m_decoded.frames.pop_front();
            }
            if (m_source.frames.empty() || m_decoded.frames.empty()
                || m_source.frames.front()->tag != m_decoded.frames.front()->tag)
                return;
            source = m_source.frames.front();
            decoded = m_decoded.frames.front();
            m_source.frames.pop_front();
            m_decoded.frames.pop_front();
        }
        compare(*source, *decoded);
        delete source;
        delete decoded;
    }
}

double PnsrCommander::psnr(const uint8_t* s, uint8_t* d, int width, int height, bool difference)
{
    const int n = i420Bytes(width, height);
    uint64_t ssd = 0;
    for (int i = 0; i < n; ++i) {
        const int diff = s[i] - d[i];
        ssd += static_cast<uint64_t>(diff * diff);
        if (difference)
            d[i] = static_cast<uint8_t>(std::clamp(127 + 4 * diff, 0, 255));
    }
    const double mse = static_cast<double>(ssd) / (static_cast<double>(width) * height);
    const double rmse = std::sqrt(mse);
    return rmse > 0 ? 20.0 * std::log10(255.0 / rmse) : 9999.0;
}

void PnsrCommander::compare(VideoFrame& source, VideoFrame& decoded)
{
    const double start = m_csv ? elapsedMs() : 0.0;
    const double value = psnr(source.data, decoded.data, m_width, m_height, !m_graphOn);
    {
        MutexLocker lock(m_lock);
        if (m_graphOn) {
            record(source.tag, value);
            drawGraph();
            if (m_view)
                m_view->setFrame(m_graph.data(), kGraphWidth, kGraphHeight, 32);
        } else if (m_view) {
            m_view->setFrame(decoded.data, m_width, m_height, 12);
        }
    }
    if (m_csv) {
        std::fprintf(m_csv, "%d;%d;%.3f;%.3f\n", source.tag, decoded.tag, value, elapsedMs() - start);
        std::fflush(m_csv);
    }
}

void PnsrCommander::record(int tag, double value)
{
    if (m_history.size() < static_cast<std::size_t>(kPlotWidth))
        return;
    if (tag >= 0 && tag < kPlotWidth) {
        m_history[static_cast<std::size_t>(tag)] = static_cast<float>(value);
        m_points = tag;
        m_firstShown = 0;
    } else {
        std::rotate(m_history.begin(), m_history.begin() + 1, m_history.begin() + kPlotWidth);
        m_history[kPlotWidth - 1] = static_cast<float>(value);
        m_firstShown = tag - kPlotWidth + 1;
        m_points = kPlotWidth - 1;
    }
}

void PnsrCommander::drawGraph()
{
    if (m_graph.empty())
        return;
    const int W = kGraphWidth, H = kGraphHeight;
    uint8_t* g = m_graph.data();
    std::fill(m_graph.begin(), m_graph.end(), 0);
    kernels::fillRect32(g, W, H, W * 4, 0, 0, kLeftMargin, H, 192, 192, 192, 255);
    kernels::fillRect32(g, W, H, W * 4, W - 20, 0, 20, H, 192, 192, 192, 255);
    kernels::fillRect32(g, W, H, W * 4, 0, 0, W, 20, 192, 192, 192, 255);
    kernels::fillRect32(g, W, H, W * 4, 0, H - kBottomMargin, W, kBottomMargin, 192, 192, 192, 255);
    const float range = m_highest - m_lowest;
    for (int v = 0; v <= 50; ++v) {
        const int o = std::max(0, static_cast<int>((static_cast<float>(v) - m_lowest) * kPlotHeight / range));
        const int y = H - kBottomMargin - std::min(o, kPlotHeight - 1);
        if (v % 5 == 0) {
            kernels::drawLine32(g, W, H, 33, y, 39, y, 0);
            char label[16];
            const int n = std::snprintf(label, sizeof label, "%.1f", static_cast<double>(v));
            kernels::drawText32(g, W, H, 4, label, n, 5, y - 8, 0xFF000000u, 0, true);
            kernels::drawLine32(g, W, H, kLeftMargin, y, kLeftMargin + kPlotWidth, y, 0x909090);
        } else {
            kernels::drawLine32(g, W, H, 35, y, 39, y, 0);
            kernels::drawLine32(g, W, H, kLeftMargin, y, kLeftMargin + kPlotWidth, y, 0x009000);
        }
    }
    for (int i = 0; i < kPlotWidth; ++i) {
        const int f = i + m_firstShown;
        const int x = kLeftMargin + i;
        if (f % 40 == 0) {
            kernels::drawLine32(g, W, H, x, H - kBottomMargin, x, H - kBottomMargin - kPlotHeight, 0x909090);
            kernels::drawLine32(g, W, H, x, H - 33, x, H - 39, 0);
            char label[16];
            const int n = std::snprintf(label, sizeof label, "%d", f);
            kernels::drawText32(g, W, H, 4, label, n, x - 3 * n, H - 30, 0xFF000000u, 0, true);
        } else if (f % 10 == 0) {
            kernels::drawLine32(g, W, H, x, H - kBottomMargin, x, H - kBottomMargin - kPlotHeight, 0x009000);
        }
    }
    auto yOf = [&](int i) {
        const int o = static_cast<int>((m_history[static_cast<std::size_t>(i)] - m_lowest) * kPlotHeight / range);
        return H - kBottomMargin - std::min(kPlotHeight - 1, std::max(0, o));
    };
    for (int i = 1; i <= m_points && i < kGraphWidth; ++i)
        kernels::drawLine32(g, W, H, kLeftMargin + i - 1, yOf(i - 1), kLeftMargin + i, yOf(i), 0xFFFFFF);
}
