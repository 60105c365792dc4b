#pragma once
// The interfaces that filters offer besides their pins. A filter or pin offers an interface by
// deriving from it; queryInterface asks for one.
#include "platform/dshow/MediaType.h"

#include <memory>
#include <string>

class MediaSample;

// Objects of the layer live in shared pointers; the count kept here only serves media types
// that point at an object.
class ComObject : public Unknown {
public:
    unsigned long AddRef() override { return ++m_refs; }
    unsigned long Release() override { return m_refs > 0 ? --m_refs : 0; }

private:
    unsigned long m_refs = 1;
};

template <class T, class U> std::shared_ptr<T> queryInterface(const std::shared_ptr<U>& object)
{
    return std::dynamic_pointer_cast<T>(object);
}

enum PIN_DIRECTION { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };
enum FILTER_STATE { State_Stopped = 0, State_Paused = 1, State_Running = 2 };

class IAMStreamConfig {
public:
    virtual ~IAMStreamConfig() = default;
    virtual HRESULT SetFormat(const AM_MEDIA_TYPE* mt) = 0;
    // The returned type belongs to the caller (DeleteMediaType).
    virtual HRESULT GetFormat(AM_MEDIA_TYPE** mt) = 0;
    virtual HRESULT GetNumberOfCapabilities(int* count, int* size) = 0;
    virtual HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE** mt, std::uint8_t* caps) = 0;
};

constexpr std::uint32_t AMPROPERTY_PIN_CATEGORY = 0;
class IKsPropertySet {
public:
    virtual ~IKsPropertySet() = default;
    virtual HRESULT Get(const GUID& set, std::uint32_t id, void* data, std::uint32_t size, std::uint32_t* returned) = 0;
};

class IAMDroppedFrames {
public:
    virtual ~IAMDroppedFrames() = default;
    virtual HRESULT GetNumDropped(long* dropped) = 0;
    virtual HRESULT GetNumNotDropped(long* notDropped) = 0;
};

class IAMCrossbar {
public:
    virtual ~IAMCrossbar() = default;
    virtual HRESULT get_PinCounts(long* outputs, long* inputs) = 0;
};
class IAMTVTuner {
public:
    virtual ~IAMTVTuner() = default;
    virtual HRESULT get_Channel(long* channel) = 0;
};
class IAMAnalogVideoDecoder {
public:
    virtual ~IAMAnalogVideoDecoder() = default;
    virtual HRESULT get_TVFormat(long* format) = 0;
    virtual HRESULT put_TVFormat(long) { return E_NOTIMPL; }
};

constexpr long ED_DEVCAP_DEVICE_TYPE = 4010;
constexpr long ED_DEVTYPE_VCR = 4011;
constexpr long ED_MODE_PLAY = 0x00000200 + 1;
constexpr long ED_TRANSBASIC_INPUT_SIGNAL = 5036;
class IAMExtDevice {
public:
    virtual ~IAMExtDevice() = default;
    virtual HRESULT GetCapability(long capability, long* value, double* dblValue) = 0;
};
class IAMExtTransport {
public:
    virtual ~IAMExtTransport() = default;
    virtual HRESULT get_Mode(long* mode) = 0;
    virtual HRESULT put_Mode(long mode) = 0;
    virtual HRESULT GetTransportBasicParameters(long param, long* value, std::string* text) = 0;
};

class ISampleGrabberCB {
public:
    virtual ~ISampleGrabberCB() = default;
    virtual HRESULT QueryInterface(const GUID& iid, void** out) = 0;
    virtual unsigned long AddRef() = 0;
    virtual unsigned long Release() = 0;
    virtual HRESULT SampleCB(double sampleTime, MediaSample* sample) = 0;
    virtual HRESULT BufferCB(double sampleTime, std::uint8_t* buffer, long length) = 0;
};
