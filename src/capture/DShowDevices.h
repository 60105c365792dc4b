#pragma once
// The DirectShow capture devices of the system as descriptors, their kinds (DV camcorder, HD
// camera, capture card, webcam), and their video and audio format lists.
#include "capture/CaptureDevBase.h"
#include "capture/CaptureDeviceInfo.h"
#include "capture/MediaTypeBase.h"
#include "platform/dshow/Filter.h"

#include <memory>
#include <vector>

class CaptureDevConfiguratorBase;

// One audio capability of a capture pin.
struct AudioMediaType {
    int channels = 0, sampleRate = 0, avgBytesPerSecond = 0, bitsPerSample = 0, blockAlign = 0, formatTag = 0;
    std::string text() const; // "2 channels, 48000Hz, 16-bits"
};
using AudioMediaTypePtr = std::shared_ptr<AudioMediaType>;

void EnumCaptureDevices(CaptureDeviceInfoList& list, const GUID& category);
bool classifyDevice(CaptureDeviceInfo& device, const GUID& category);
bool IsDVCam(const CaptureDeviceInfo& device, int* signalType);
bool IsHDCam(const CaptureDeviceInfo& device);
bool IsCaptureCard(CaptureDeviceInfo& device, bool* cardFlag, bool& skip);
bool IsWebCam(const CaptureDeviceInfo& device);

// The card configurator of a device of each family (by device path); null when the device is
// not such a card.
std::shared_ptr<CaptureDevConfiguratorBase> findOspreyDevice(const CaptureDeviceInfo& device);
std::shared_ptr<CaptureDevConfiguratorBase> findAjaDevice(const CaptureDeviceInfo& device);
std::shared_ptr<CaptureDevConfiguratorBase> findDeckLinkDevice(const CaptureDeviceInfo& device);
bool hasCardConfigurator(const CaptureDeviceInfo& device);

HRESULT GetMediaTypes(std::vector<MediaTypePtr>& list, const CaptureDeviceInfo& device);
// The formats the device's capture filter itself offers, whatever configurator the card has
// (an AJA card gets its options first): what a card configurator's format is translated into.
HRESULT GetDShowDeviceFormats(std::vector<MediaTypePtr>& list, const CaptureDeviceInfo& device);
HRESULT listVideoFormats(const std::shared_ptr<Filter>& filter, std::vector<MediaTypePtr>& list);
HRESULT listAudioFormats(const std::shared_ptr<Filter>& filter, std::vector<AudioMediaTypePtr>& list);
HRESULT GetAllCompatibleFormats(IAMStreamConfig& config, std::vector<MediaTypePtr>& list);
HRESULT GetAllCompatibleFormatsAudio(IAMStreamConfig& config, std::vector<AudioMediaTypePtr>& list);
HRESULT listPinVideoTypes(const std::shared_ptr<Filter>& filter, std::vector<MediaTypePtr>& list);
HRESULT listPinAudioTypes(const std::shared_ptr<Filter>& filter, std::vector<AudioMediaTypePtr>& list);
// The rate variants of one capability's media type (multiples of 5 fps between its slowest
// and fastest rate, and its own rate).
void addRateVariants(const AM_MEDIA_TYPE& type, std::int64_t minInterval, std::int64_t maxInterval,
                     std::vector<MediaTypePtr>& list);
