#include "app/StudioEnvironment.h"

#include "app/GlobalCommander.h"
#include "audio/AudioDeviceCommon.h"
#include "audio/AudioEnvironment.h"
#include "audio/AudioTestStages.h"
#include "capture/CaptureEnvironment.h"
#include "capture/StoreCaptureSettings.h"
#include "core/ThreadWrapperCommander.h"
#include "dialogs/preview/PreviewWindow.h"
#include "pipeline/PnsrCommander.h"
#include "core/settings/QuorvanSettings.h"
#include "core/settings/Sections.h"
#include "publish/h264/CodecEnvironment.h"
#include "publish/rtmp/ReconnectCommander.h"
#include "publish/rtmp/RtmpSettingsRoot.h"
#include "video/effects/RendererFactory.h"
#include "video/render/RenderInstall.h"

#include <QImage>
#include <QString>

#include <algorithm>
#include <memory>
#include <vector>

namespace {
std::unique_ptr<StoreCaptureSettings> g_captureSettings;

// The quality measurement's graph or difference picture in a window of its own.
class PnsrWindowView : public PnsrView {
public:
    PnsrWindowView(int width, int height) : m_window(width, height) {}
    void setFrame(const uint8_t* bits, int width, int height, int bitsPerPixel) override
    {
        m_window.setFrame(bits, width, height, bitsPerPixel);
    }

private:
    PnsrPreviewWindow m_window;
};

// The effect stage's background picture: any format Qt reads, as 32-bit ARGB rows top-down.
bool loadPicture(const std::string& path, std::vector<uint32_t>& pixels, int& width, int& height)
{
    QImage image;
    if (!image.load(QString::fromStdString(path)) || image.isNull())
        return false;
    image = image.convertToFormat(QImage::Format_ARGB32);
    width = image.width();
    height = image.height();
    pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
        std::copy(line, line + width, pixels.begin() + static_cast<std::ptrdiff_t>(y) * width);
    }
    return true;
}
} // namespace

void installStudioEnvironment(GlobalCommander* root)
{
    // Before any device is listed: the sound server's devices, or ALSA's when no server answers.
    AudioDeviceCommon::chooseSoundInterfaces();
    settings::QuorvanSettings* settingsRoot = &root->settingsRoot();
    auto global = root->globalSettings();
    ThreadWrapperCommander::setGlobalSettings(global.get());
    setRtmpSettingsRoot(settingsRoot);
    codec_env::setAllocator(&root->packetAllocator());
    codec_env::setSettingsRoot(settingsRoot);
    g_captureSettings = std::make_unique<StoreCaptureSettings>(global);
    capture_env::setSettings(g_captureSettings.get());
    capture_env::setCommandRoot(root);
    capture_env::setAllocator(&root->packetAllocator());
    audio_env::setSettingsRoot(settingsRoot);
    audio_env::setAllocator(&root->packetAllocator());
    render_install::installBackEnds();
    effects_render::installImageLoader(loadPicture);
    PnsrCommander::setViewMaker([](int width, int height) { return new PnsrWindowView(width, height); });
}

void connectStudioTree(GlobalCommander* root)
{
    if (auto* reconnect = dynamic_cast<ReconnectCommander*>(root->children().reconnect))
        reconnect->setGameMode([root] { return root->gameMode(); });
}

void removeStudioEnvironment()
{
    PnsrCommander::setViewMaker(nullptr);
    effects_render::installImageLoader(nullptr);
    render_install::removeBackEnds();
    setAudioTestStages({});
    audio_env::setAllocator(nullptr);
    audio_env::setSettingsRoot(nullptr);
    capture_env::setCommandRoot(nullptr);
    capture_env::setAllocator(nullptr);
    capture_env::setSettings(nullptr);
    g_captureSettings.reset();
    codec_env::setAllocator(nullptr);
    codec_env::setSettingsRoot(nullptr);
    setRtmpSettingsRoot(nullptr);
    ThreadWrapperCommander::setGlobalSettings(nullptr);
}
