#pragma once
// The makers' interfaces of the professional capture cards as their DirectShow filters offer
// them: the AJA control interface, the DeckLink filter control interface, the three Osprey
// driver interfaces with their property blocks, and the kernel-streaming object handle of an
// audio device. A filter offers an interface by deriving from it (see Interfaces.h).
#include "platform/dshow/Interfaces.h"

#include <cstddef>
#include <cstdint>

// ---- AJA ----------------------------------------------------------------------------------
// {91243849-2D5A-4BA7-B5D4-23A2737C593D}
class IAjaControl {
public:
    static constexpr GUID iid{0x91243849, 0x2D5A, 0x4BA7, {0xB5, 0xD4, 0x23, 0xA2, 0x73, 0x7C, 0x59, 0x3D}};
    virtual ~IAjaControl() = default;
    virtual HRESULT SetBoardNumber(std::uint16_t board) = 0;
    virtual HRESULT GetBoardNumber(std::uint16_t* board) = 0;
    virtual HRESULT SetVideoFormat(std::uint16_t format) = 0;
    virtual HRESULT SetReferenceSource(std::uint16_t reference) = 0;
    virtual HRESULT SetVideoSource(std::uint16_t source) = 0;
    virtual HRESULT GetVideoSource(std::uint16_t* source) = 0;
    virtual HRESULT GetSourceVideoFormat(std::uint16_t* format) = 0;
    virtual HRESULT SetFourCC(std::uint16_t fourcc) = 0;
    virtual HRESULT SetAudioSource(std::uint16_t source) = 0;
    // Frames the card could not deliver since the stream started.
    virtual HRESULT GetDroppedCount(std::uint32_t* count) = 0;
};
constexpr std::uint16_t NTV2_REFERENCE_INPUT1 = 1;
constexpr std::uint16_t AJAFCC_YUY2 = 1;

// ---- DeckLink -----------------------------------------------------------------------------
// {60F58A81-A387-4922-AAAC-998BD9FBE1AA}; the video filter takes the input selection, the
// audio filter the audio input. Both answer 0 on success.
class IDeckLinkFilterControl {
public:
    static constexpr GUID iid{0x60F58A81, 0xA387, 0x4922, {0xAA, 0xAC, 0x99, 0x8B, 0xD9, 0xFB, 0xE1, 0xAA}};
    virtual ~IDeckLinkFilterControl() = default;
    virtual HRESULT SetVideoInput(bool digital, bool analog, int reserved) = 0;
    virtual HRESULT SetAudioInput(int input) = 0;
};

// ---- Kernel streaming ---------------------------------------------------------------------
struct KSPROPERTY {
    GUID Set;
    std::uint32_t Id;
    std::uint32_t Flags;
};
static_assert(sizeof(KSPROPERTY) == 24);
constexpr std::uint32_t KSPROPERTY_TYPE_GET = 1;
constexpr std::uint32_t IOCTL_KS_PROPERTY = 0x2F0003;
// {65E8773D-8F56-11D0-A3B9-00A0C9223196}: the kernel-streaming capture devices.
inline constexpr GUID KSCATEGORY_CAPTURE{0x65E8773D, 0x8F56, 0x11D0, {0xA3, 0xB9, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};

// The driver object behind a filter's handle; the filter owns it.
class KsObjectHandle {
public:
    virtual ~KsObjectHandle() = default;
    virtual HRESULT deviceControl(std::uint32_t ioctl, const void* in, std::uint32_t inLength, void* out,
                                  std::uint32_t outLength, std::uint32_t* returned) = 0;
};
using KsHandle = KsObjectHandle*;

class IKsObject {
public:
    virtual ~IKsObject() = default;
    virtual KsHandle KsGetObjectHandle() = 0;
};

// One request to a driver object; E_POINTER for a null handle.
HRESULT KsSynchronousDeviceControl(KsHandle handle, std::uint32_t ioctl, const void* in, std::uint32_t inLength,
                                   void* out, std::uint32_t outLength, std::uint32_t* returned);

// ---- Osprey -------------------------------------------------------------------------------
// Every block starts with the property header that the driver fills; the caller clears the
// block first and owns it.
struct OspreyCrossbarCapsBlock {
    KSPROPERTY property;
    std::uint32_t numberOfInputs;
    std::uint32_t numberOfOutputs;
};
static_assert(sizeof(OspreyCrossbarCapsBlock) == 32 && offsetof(OspreyCrossbarCapsBlock, numberOfInputs) == 24);

struct OspreyPinInfoBlock {
    KSPROPERTY property;
    std::uint32_t direction; // 1: input
    std::uint32_t index;
    std::uint32_t pinType; // PhysicalConnectorType
    std::uint32_t relatedPinIndex;
    GUID mediumSet;
    std::uint32_t mediumId;
    std::uint32_t mediumFlags;
};
static_assert(offsetof(OspreyPinInfoBlock, direction) == 24 && offsetof(OspreyPinInfoBlock, index) == 28 &&
              offsetof(OspreyPinInfoBlock, pinType) == 32 && sizeof(OspreyPinInfoBlock) == 64);

struct OspreyRouteBlock {
    KSPROPERTY property;
    std::uint32_t inputIndex;
    std::uint32_t outputIndex;
    std::uint32_t canRoute;
    std::uint32_t reserved;
};
static_assert(sizeof(OspreyRouteBlock) == 40 && offsetof(OspreyRouteBlock, inputIndex) == 24 &&
              offsetof(OspreyRouteBlock, outputIndex) == 28);

struct OspreyPictureFormatBlock {
    KSPROPERTY property;
    std::uint8_t driverFields[12];
    std::uint32_t pictureFormat; // bits 0 and 1: pixel-aspect mode
    std::uint8_t moreDriverFields[8];
};
static_assert(sizeof(OspreyPictureFormatBlock) == 48 && offsetof(OspreyPictureFormatBlock, pictureFormat) == 36);

struct OspreyControlBlock {
    KSPROPERTY property;
    std::uint32_t control;
    std::uint32_t reserved;
};
static_assert(sizeof(OspreyControlBlock) == 32 && offsetof(OspreyControlBlock, control) == 24);

constexpr std::size_t kOspreyNameChars = 34;
struct OspreyInfoBlock {
    KSPROPERTY property;
    std::uint8_t driverFields[108];
    char16_t name[kOspreyNameChars]; // ends with a zero character within the block
};
static_assert(sizeof(OspreyInfoBlock) == 200 && offsetof(OspreyInfoBlock, name) == 132);

// {9C317B97-3F9B-470A-BD6C-AAE08B93B279}
class IOspreyRouting {
public:
    static constexpr GUID iid{0x9C317B97, 0x3F9B, 0x470A, {0xBD, 0x6C, 0xAA, 0xE0, 0x8B, 0x93, 0xB2, 0x79}};
    virtual ~IOspreyRouting() = default;
    virtual HRESULT GetCapabilities(OspreyCrossbarCapsBlock* block) = 0;
    virtual HRESULT GetPinInfo(OspreyPinInfoBlock* block) = 0;
    virtual HRESULT GetRoute(OspreyRouteBlock* block) = 0;
    virtual HRESULT SetRoute(OspreyRouteBlock* block) = 0;
};

// {8C0F52A2-B65F-4864-897E-6A6748C270E9}
class IOspreyPictureFormat {
public:
    static constexpr GUID iid{0x8C0F52A2, 0xB65F, 0x4864, {0x89, 0x7E, 0x6A, 0x67, 0x48, 0xC2, 0x70, 0xE9}};
    virtual ~IOspreyPictureFormat() = default;
    virtual HRESULT GetPictureFormat(OspreyPictureFormatBlock* block) = 0;
    virtual HRESULT SetPictureFormat(OspreyPictureFormatBlock* block) = 0;
};

// {C30BF251-3B00-45F9-A35A-E4969E3EB685}
class IOspreyDevice {
public:
    static constexpr GUID iid{0xC30BF251, 0x3B00, 0x45F9, {0xA3, 0x5A, 0xE4, 0x96, 0x9E, 0x3E, 0xB6, 0x85}};
    virtual ~IOspreyDevice() = default;
    virtual HRESULT GetControl(OspreyControlBlock* block) = 0;
    virtual HRESULT SetControl(OspreyControlBlock* block) = 0;
    virtual HRESULT GetInformation(OspreyInfoBlock* block) = 0;
};

// {9CAE9313-4D48-45E3-BC42-AF302604CFD0}: the Osprey audio property set; property 0 is a
// 32-bit value.
inline constexpr GUID KSPROPSETID_OspreyAudio{0x9CAE9313, 0x4D48, 0x45E3, {0xBC, 0x42, 0xAF, 0x30, 0x26, 0x04, 0xCF, 0xD0}};

// DirectShow PhysicalConnectorType values of the video connectors.
enum PhysicalConnectorType {
    PhysConn_Video_Tuner = 1,
    PhysConn_Video_Composite = 2,
    PhysConn_Video_SVideo = 3,
    PhysConn_Video_RGB = 4,
    PhysConn_Video_YRYBY = 5,
    PhysConn_Video_SerialDigital = 6,
    PhysConn_Video_ParallelDigital = 7,
    PhysConn_Video_SCSI = 8,
    PhysConn_Video_AUX = 9,
    PhysConn_Video_1394 = 10,
};
