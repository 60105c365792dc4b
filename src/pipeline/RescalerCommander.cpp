#include "pipeline/RescalerCommander.h"

#include "core/CommandPacket.h"
#include "core/CommandHandlers.h"
#include "core/Commands.h"
#include "core/DebugLog.h"
#include "core/GlobalMemoryAllocator.h"
#include "core/Log.h"
#include "core/VideoFrame.h"
#include "core/settings/QuorvanSettings.h"
#include "pipeline/PipelineEnvironment.h"
#include "pipeline/ScaledPicture.h"

#include <algorithm>

struct RescalerCommander::Handled : CommandList<Traced<ApplyVideoSettingsCmd>> {};

RescalerCommander::RescalerCommander(CommandTarget* parent, const std::string& name)
    : CommandTarget(parent, name, false)
{
    handleCommands<Handled>(this, [](auto& self, auto& c) { return self.on(c); });
    setKind(kKind);
}

void RescalerCommander::setOutputSize(int width, int height)
{
    m_outputSize.store((static_cast<uint64_t>(static_cast<uint32_t>(width)) << 32) | static_cast<uint32_t>(height));
}

void RescalerCommander::outputSize(int& width, int& height) const
{
    const uint64_t both = m_outputSize.load();
    width = static_cast<int>(static_cast<uint32_t>(both >> 32));
    height = static_cast<int>(static_cast<uint32_t>(both));
}

void RescalerCommander::initialize()
{
    if (settings::QuorvanSettings* root = pipelineSettings()) {
        auto general = root->getCurrentGeneralSettings();
        setOutputSize(general->getWidgetWidth(), general->getWidgetHeight());
    }
}

void RescalerCommander::on(const ApplyVideoSettingsCmd& c)
{
    setOutputSize(c.width, c.height);
}

void RescalerCommander::OnStartCommandPacket(CommandPacket* packet)
{
    log("RescalerCommander::onStartBroadcastCmd");
    if (settings::QuorvanSettings* root = pipelineSettings()) {
        auto general = root->getCurrentGeneralSettings();
        setOutputSize(general->getWidgetWidth(), general->getWidgetHeight());
        auto global = root->getGlobalSettings();
        m_crop.left = std::max(global->getCroppingLeft(), 0);
        m_crop.top = std::max(global->getCroppingTop(), 0);
        m_crop.right = std::max(global->getCroppingRight(), 0);
        m_crop.bottom = std::max(global->getCroppingBottom(), 0);
        m_crop.autoCrop = global->getCameraAutoCrop();
    }
    int width = 0, height = 0;
    outputSize(width, height);
    m_outputAspect = height > 0 ? static_cast<double>(width) / height : 1.0;
    CommandTarget::OnStartCommandPacket(packet);
}

RescalerCommander::Rect RescalerCommander::sourceRect(int width, int height, bool cropped, bool placeholder,
                                                      const Crop& crop, double aspect)
{
    Rect r{0, 0, width, height};
    if (!cropped)
        return r;
    if (!placeholder)
        r = Rect{crop.left, crop.top, width - crop.right - crop.left, height - crop.bottom - crop.top};
    if (crop.autoCrop && r.h > 0 && aspect > 0.0) {
        const double ratio = static_cast<double>(r.w) / r.h;
        if (ratio < aspect) {
            const int newH = static_cast<int>(r.w / aspect);
            r.y = r.y + r.h / 2 - newH / 2;
            r.h = newH;
        } else {
            const int newW = static_cast<int>(r.h * aspect);
            r.x = r.x + r.w / 2 - newW / 2;
            r.w = newW;
        }
    }
    // The rectangle as a whole stays inside the picture: the origin first, then the size
    // that is left from it.
    r.x = std::clamp(r.x, 0, std::max(width - 1, 0));
    r.y = std::clamp(r.y, 0, std::max(height - 1, 0));
    if (r.w <= 0 || r.w > width - r.x)
        r.w = width - r.x;
    if (r.h <= 0 || r.h > height - r.y)
        r.h = height - r.y;
    return r;
}

void RescalerCommander::ReceivePacket(Packet* packet, int inPin)
{
    if (dropUnlessStarted(packet, "RescalerCommander"))
        return;
    if (packet->type != Packet::Video) {
        sendPacket(packet, inPin);
        return;
    }
    auto* frame = static_cast<VideoFrame*>(packet);
    int outWidth = 0, outHeight = 0;
    outputSize(outWidth, outHeight);
    const bool device = frame->sourceKind == 2 || frame->sourceKind == 4;
    const bool noCrop = m_crop.left == 0 && m_crop.top == 0 && m_crop.right == 0 && m_crop.bottom == 0 && !m_crop.autoCrop;
    if (outWidth <= 0 || outHeight <= 0 ||
        (frame->width == outWidth && frame->height == outHeight && (!device || noCrop))) {
        sendPacket(frame, inPin);
        return;
    }
    const Rect r = sourceRect(frame->width, frame->height, device, frame->placeholder != 0, m_crop, m_outputAspect);
    ScaledPictureResult result;
    VideoFrame* out = makeScaledPicture(*frame, PictureRect{r.x, r.y, r.w, r.h}, outWidth, outHeight, 256, result);
    if (result == ScaledPictureResult::Unsupported) {
        logf2("RescalerCommander::ReceivePacket Unsupported frame format (%s)%d", frame->formatName(),
              frame->pixelFormat);
        delete frame;
        return;
    }
    if (!out) {
        delete frame;
        reportNoMemory("RescalerCommander");
        return;
    }
    delete frame;
    sendPacket(out, inPin);
}
