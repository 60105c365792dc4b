#include "capture/DeviceCallbackHandler.h"

#include "capture/CaptureEnvironment.h"
#include "core/AudioFrame.h"
#include "core/Commands.h"
#include "core/CommandTarget.h"
#include "core/PixelFormat.h"
#include "core/SampleFormat.h"
#include "core/VideoFrame.h"
#include "os/Mutex.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {
struct StartedDevice {
    int id;
    double startTime;
    bool startTimeSet;
    int sourceCount;
};
Mutex& deviceLock()
{
    static Mutex m;
    return m;
}
std::vector<StartedDevice>& startedDevices()
{
    static std::vector<StartedDevice> list;
    return list;
}
Mutex& dvLock()
{
    static Mutex m;
    return m;
}
double g_dvVideoOffset = -1.0;

StartedDevice* findDevice(int id)
{
    for (auto& d : startedDevices())
        if (d.id == id)
            return &d;
    return nullptr;
}

void setAspect(VideoFrame& frame, int width, int height)
{
    if (height != 0)
        frame.setAspectRatio(double(width) / double(height));
}
} // namespace

// ---- StartedDeviceList (callers hold the device lock) ----

void DeviceCallbackHandler::StartedDeviceList::Add(int id)
{
    if (!findDevice(id)) {
        captureLog("----------------------Device(%d) Start new", id);
        startedDevices().push_back({id, 0.0, false, 0});
    }
    StartedDevice* d = findDevice(id);
    ++d->sourceCount;
    captureLog("----------------------Device(%d) Start source count %d", id, d->sourceCount);
}

void DeviceCallbackHandler::StartedDeviceList::Remove(int id)
{
    auto& list = startedDevices();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->id != id)
            continue;
        --it->sourceCount;
        captureLog("----------------------Device(%d) Stop source count %d", id, it->sourceCount);
        if (it->sourceCount <= 0) {
            captureLog("----------------------Device(%d) Stop remove", id);
            list.erase(it);
        }
        return;
    }
    captureLog("----------------------Device(%d) Stop Error no device", id);
}

double DeviceCallbackHandler::StartedDeviceList::ApplyStartTime(double offset, int id, bool& copied)
{
    copied = false;
    StartedDevice* d = findDevice(id);
    if (!d) {
        captureLog("----------------------Device(%d) Start Device Time Error no device", id);
        return 0.0;
    }
    if (d->startTimeSet) {
        copied = true;
        return d->startTime;
    }
    captureLog("----------------------Device(%d) Start Device Time Apply %.2f", id, offset);
    d->startTime = offset;
    d->startTimeSet = true;
    return offset;
}

int DeviceCallbackHandler::StartedDeviceList::sourceCount(int id)
{
    MutexLocker lock(deviceLock());
    StartedDevice* d = findDevice(id);
    return d ? d->sourceCount : 0;
}

// ---- DeviceCallbackHandler ----

DeviceCallbackHandler::DeviceCallbackHandler() = default;
DeviceCallbackHandler::~DeviceCallbackHandler() = default;

double DeviceCallbackHandler::dvVideoOffset()
{
    MutexLocker lock(dvLock());
    return g_dvVideoOffset;
}

void DeviceCallbackHandler::setDvVideoOffset(double value)
{
    MutexLocker lock(dvLock());
    g_dvVideoOffset = value;
}

void DeviceCallbackHandler::Start(int deviceId)
{
    m_method = 2;
    m_level2Log = m_level2Excess = 0;
    m_sampleCount = 0;
    m_startOffset = capture_env::now();
    m_drift = 0.0;
    m_level1Log = m_level1Excess = 0;
    m_deviceId = deviceId;
    {
        MutexLocker lock(deviceLock());
        StartedDeviceList::Add(deviceId);
    }
    CaptureSettings& s = capture_env::settings();
    m_method = s.deviceTimestampMethod();
    m_level1Threshold = s.deviceAsyncThresholdLevel1();
    m_level2Threshold = s.deviceAsyncThresholdLevel2();
    setDvVideoOffset(-1.0);
    m_audioWaitsForVideo = false;
    captureLog("%s::Start Use DeviceTimestampMethod %d", m_name.c_str(), m_method);
}

void DeviceCallbackHandler::Stop()
{
    if (m_deviceId >= 0) {
        MutexLocker lock(deviceLock());
        StartedDeviceList::Remove(m_deviceId);
    }
    m_deviceId = -1;
}

void DeviceCallbackHandler::UseDeviceTimestampMethod()
{
    m_method = 1;
    captureLog("%s:: Apply Timestemp method For CaptureCard or DV (1)", m_name.c_str());
}

void DeviceCallbackHandler::OnFirstSample(double t)
{
    if (t < 0)
        return;
    if (m_sampleCount == 0) {
        MutexLocker lock(deviceLock());
        const double now = capture_env::now();
        const double offset = now - t;
        captureLog("%s::SampleCB first sample time (%.2f at %.2f) for device %d", m_name.c_str(), t, now, m_deviceId);
        bool copied = false;
        const double applied = StartedDeviceList::ApplyStartTime(offset, m_deviceId, copied);
        if (!copied) {
            captureLog("%s::SampleCB Starting time %.2f", m_name.c_str(), applied);
            CameraFirstFrameTimeCmd cmd(applied, now);
            capture_env::execute(cmd);
        } else {
            captureLog("%s::SampleCB Starting time Copy %.2f", m_name.c_str(), applied);
        }
        m_startOffset = applied;
    }
    ++m_sampleCount;
}

double DeviceCallbackHandler::ComputeTimestamp(double t)
{
    const double now = capture_env::now();
    double ts;
    if (m_method == 0) {
        ts = now;
    } else if (m_method == 1) {
        ts = m_startOffset + t;
    } else {
        m_drift = 0.9 * m_drift + 0.1 * ((m_startOffset + t) - now);
        ts = m_startOffset + t - m_drift;
    }
    if (m_method == 1) {
        const double diff = ts - now;
        if (std::fabs(diff) > m_level1Threshold) {
            if (m_level1Log % 30 == 0)
                captureLog("%s: Device timestamp huge video difference %.2f ms", m_name.c_str(), diff);
            ++m_level1Log;
            ++m_level1Excess;
            if (m_level1Excess > 100) {
                capture_env::post(new DeviceAsyncDetectNotifyCmd(diff));
                captureLog("%s: Video timestamps error detected (%.2f), switch to Mixed timestamping", m_name.c_str(), diff);
                m_method = 2;
            }
        }
    }
    if (m_method == 1 || m_method == 2) {
        const double diff = ts - now;
        if (std::fabs(diff) > m_level2Threshold) {
            if (m_level2Log % 30 == 0)
                captureLog("%s: to huge video difference %.2f ms", m_name.c_str(), diff);
            ++m_level2Log;
            ++m_level2Excess;
            if (m_level2Excess > 100) {
                captureLog("%s: Video timestamps error detected (%.2f), switch to PC timer timestamping", m_name.c_str(), diff);
                m_method = 0;
            }
        }
    }
    return ts;
}

// ---- video ----

DeviceCallbackHandlerVideo::~DeviceCallbackHandlerVideo() = default;

void DeviceCallbackHandlerVideo::SetTarget(CommandTarget* target, int sourceId)
{
    m_target = target;
    m_sourceId = sourceId;
}

void DeviceCallbackHandlerVideo::SampleCB(double t, int length, const void* data, int width, int height,
                                          int pixelFormat, int stride, bool flip, const void* secondPicture)
{
    if (m_framesToDrop > 0) {
        --m_framesToDrop;
        return;
    }
    if (!m_target)
        return;
    if (m_audioWaitsForVideo && dvVideoOffset() == -1.0)
        setDvVideoOffset(capture_env::now() - t);
    double ts = ComputeTimestamp(t);
    if (m_method != 0 && t < 0)
        ts = -1.0;

    PacketMemoryAllocator* allocator = capture_env::allocator();
    VideoFrame* frame = nullptr;
    const std::int64_t picture = std::int64_t(height) * std::int64_t(stride);
    if (data && height >= 0 && stride >= 0 && length >= picture) {
        if (pixelFormat == PixelYUV12) {
            frame = new (std::nothrow) VideoFrame(length, m_sampleCount, allocator);
            if (frame && frame->length == length && frame->data) {
                std::memcpy(frame->data, data, std::size_t(length));
                frame->height = height;
            }
        } else {
            const std::int64_t size = picture * (secondPicture ? 2 : 1);
            frame = size <= 0x7fffffff ? new (std::nothrow) VideoFrame(int(size), m_sampleCount, allocator) : nullptr;
            if (frame && frame->data && frame->length == int(size)) {
                setAspect(*frame, width, height);
                // Rows of `stride` bytes; with flip the first source row lands on the last row.
                auto copyRows = [&](const std::uint8_t* src, std::uint8_t* dst) {
                    for (int row = 0; row < height; ++row) {
                        const int to = flip ? height - 1 - row : row;
                        std::memcpy(dst + std::size_t(to) * std::size_t(stride), src + std::size_t(row) * std::size_t(stride),
                                    std::size_t(stride));
                    }
                };
                copyRows(static_cast<const std::uint8_t*>(data), frame->data);
                frame->height = height;
                frame->layout3D = 0;
                if (secondPicture) {
                    copyRows(static_cast<const std::uint8_t*>(secondPicture), frame->data + picture);
                    frame->height = height * 2;
                    frame->layout3D = 2;
                }
            }
            if (pixelFormat == PixelNone)
                captureLog("%s: Invalid frame color space", m_name.c_str());
        }
        if (frame && frame->data && frame->length > 0) {
            frame->width = width;
            frame->stride = stride;
            frame->pixelFormat = pixelFormat;
        }
    } else if (m_noSignal) {
        const std::size_t bytes = m_noSignal->byteCount();
        if (bytes == 0 || !m_noSignal->bits)
            return;
        frame = new (std::nothrow) VideoFrame(int(bytes), m_sampleCount, allocator);
        if (frame && frame->data && std::size_t(frame->length) == bytes) {
            std::memcpy(frame->data, m_noSignal->bits, bytes);
            frame->placeholder = 1;
            frame->width = m_noSignal->width;
            frame->height = m_noSignal->height;
            frame->stride = m_noSignal->bytesPerLine;
            setAspect(*frame, frame->width, frame->height);
            if (m_noSignal->depth == 32) {
                frame->pixelFormat = PixelRGB32;
            } else if (m_noSignal->depth == 24) {
                frame->pixelFormat = PixelRGB24;
            } else {
                captureLog("%s: Invalid frame bit depth %d", m_name.c_str(), m_noSignal->depth);
                frame->pixelFormat = PixelNone;
            }
        }
    } else {
        const std::int64_t bytes = std::int64_t(width) * 4 * std::int64_t(height);
        if (bytes <= 0 || bytes > 0x7fffffff)
            return;
        frame = new (std::nothrow) VideoFrame(int(bytes), m_sampleCount, allocator);
        if (frame && frame->data && frame->length == int(bytes)) {
            std::memset(frame->data, 0, std::size_t(bytes));
            frame->width = width;
            frame->height = height;
            frame->stride = width * 4;
            setAspect(*frame, width, height);
            frame->pixelFormat = PixelRGB32;
        }
    }
    if (!frame || !frame->data || frame->length <= 0) {
        captureLog("DeviceCallbackHandlerVideo:: *** NO Memory!!");
        delete frame;
        return;
    }
    frame->bottomUp = 0;
    frame->timeStamp = ts;
    frame->sourceKind = VideoFrame::SourceCaptureDevice;
    frame->sourceId = m_sourceId;
    frame->tag = m_sampleCount;
    m_target->AddPacket(frame);
}

// ---- audio ----

DeviceCallbackHandlerAudio::~DeviceCallbackHandlerAudio() { clearHeld(); }

void DeviceCallbackHandlerAudio::clearHeld()
{
    for (AudioFrame* f : m_held)
        delete f;
    m_held.clear();
}

void DeviceCallbackHandlerAudio::Start(int deviceId)
{
    m_audioOffset = -1.0;
    clearHeld();
    DeviceCallbackHandler::Start(deviceId);
}

void DeviceCallbackHandlerAudio::SetTarget(CommandTarget* target, int sourceId)
{
    m_target = target;
    m_sourceId = sourceId;
}

void DeviceCallbackHandlerAudio::SetVolume(int volume, bool mute)
{
    m_volume = volume;
    m_mute = mute;
}

void DeviceCallbackHandlerAudio::SetChannelPair(int left, int right)
{
    m_left = left;
    m_right = right;
}

void DeviceCallbackHandlerAudio::GetChannelPair(int& left, int& right) const
{
    left = m_left;
    right = m_right;
}

void DeviceCallbackHandlerAudio::SampleCB(double t, int length, const void* data, int channels, int sampleFormat,
                                          int sampleRate)
{
    const int bits = sampleFormatBits(sampleFormat);
    if (m_audioWaitsForVideo) {
        const double videoOffset = dvVideoOffset();
        if (videoOffset != -1.0) {
            if (m_audioOffset == -1.0)
                m_audioOffset = videoOffset - (capture_env::now() - t);
            setDvVideoOffset(-1.0);
            while (!m_held.empty()) {
                AudioFrame* f = m_held.front();
                m_held.pop_front();
                f->timeStamp += m_audioOffset;
                if (m_target)
                    m_target->AddPacket(f);
                else
                    delete f;
            }
        }
    }
    const double ts = ComputeTimestamp(t);
    // A format without a known sample size, no channels or no bytes cannot be counted.
    if (bits <= 0 || channels <= 0 || length <= 0 || !data) {
        captureLog("%s: audio sample refused (format %d, %d channels, %d bytes)", m_name.c_str(), sampleFormat,
                   channels, length);
        return;
    }
    const int bytesPerSample = bits / 8;
    PacketMemoryAllocator* allocator = capture_env::allocator();
    AudioFrame* frame = nullptr;
    int outChannels = channels;
    int outLength = length;
    if (m_channelPairEnabled && m_left >= 1 && m_right >= 1 && m_left <= channels && m_right <= channels &&
        bytesPerSample > 0) {
        const int n = length / bytesPerSample / channels;
        outLength = n * bytesPerSample * 2;
        outChannels = 2;
        frame = new (std::nothrow) AudioFrame(outLength, m_sampleCount, allocator);
        if (frame && frame->data && frame->length == outLength) {
            std::memset(frame->data, 0, std::size_t(outLength));
            const auto* src = static_cast<const std::uint8_t*>(data);
            std::uint8_t* dst = frame->data;
            for (int i = 0; i < n; ++i) {
                const std::uint8_t* sampleFrame = src + std::size_t(i) * std::size_t(channels * bytesPerSample);
                std::memcpy(dst, sampleFrame + (m_left - 1) * bytesPerSample, std::size_t(bytesPerSample));
                std::memcpy(dst + bytesPerSample, sampleFrame + (m_right - 1) * bytesPerSample, std::size_t(bytesPerSample));
                dst += 2 * bytesPerSample;
            }
        }
    } else {
        frame = new (std::nothrow) AudioFrame(length, m_sampleCount, allocator);
        if (frame && frame->data && frame->length == length)
            std::memcpy(frame->data, data, std::size_t(length));
    }
    if (!frame || !frame->data || frame->length != outLength) {
        delete frame;
        return;
    }
    frame->timeStamp = ts;
    frame->sampleCount = outLength / (bits * outChannels / 8 > 0 ? bits * outChannels / 8 : 1);
    frame->sourceId = m_sourceId;
    frame->mute = m_mute ? 1 : 0;
    frame->sourceKind = m_audioSourceKind;
    frame->channels = outChannels;
    frame->gain = m_volume * 0.001;
    frame->sampleRate = sampleRate;
    frame->sampleFormat = sampleFormat;
    frame->deviceTime = std::int64_t(t);
    frame->tag = int(frame->sampleCount);
    if (m_audioWaitsForVideo) {
        if (m_held.size() >= kMaxHeldFrames) {
            delete m_held.front();
            m_held.pop_front();
        }
        m_held.push_back(frame);
    } else if (m_target) {
        m_target->AddPacket(frame);
    } else {
        delete frame;
    }
}
