#include "platform/dshow/CoCreate.h"

#include "platform/dshow/AviDecompressor.h"
#include "platform/dshow/CaptureGraphBuilder.h"
#include "platform/dshow/DeviceEnumerator.h"
#include "platform/dshow/FaultInjection.h"
#include "platform/dshow/MjpegDecoder.h"
#include "platform/dshow/NullRenderer.h"
#include "platform/dshow/SampleGrabber.h"
#include "platform/dshow/camcorders/DvFilters.h"
#include "platform/dshow/camcorders/Mpeg2Filters.h"

namespace {
struct Creatable {
    const GUID* id;
    const char* step;
    std::shared_ptr<ComObject> (*make)();
};
template <class T> std::shared_ptr<ComObject> make() { return std::make_shared<T>(); }
const Creatable kCreatable[] = {
    {&CLSID_FilterGraph, "CoCreateInstance:FilterGraph", make<FilterGraph>},
    {&CLSID_CaptureGraphBuilder2, "CoCreateInstance:CaptureGraphBuilder2", make<CaptureGraphBuilder>},
    {&CLSID_SampleGrabber, "CoCreateInstance:SampleGrabber", make<SampleGrabber>},
    {&CLSID_NullRenderer, "CoCreateInstance:NullRenderer", make<NullRenderer>},
    {&CLSID_MjpegDec, "CoCreateInstance:MjpegDec", make<MjpegDecoder>},
    {&CLSID_AVIDec, "CoCreateInstance:AVIDec", make<AviDecompressor>},
    {&CLSID_SystemDeviceEnum, "CoCreateInstance:SystemDeviceEnum", make<SystemDeviceEnum>},
    {&CLSID_DVVideoCodec, "CoCreateInstance:DVVideoCodec", make<DvVideoDecoder>},
    {&CLSID_DVSplitter, "CoCreateInstance:DVSplitter", make<DvSplitter>},
    {&CLSID_MPEG2Demultiplexer, "CoCreateInstance:MPEG2Demultiplexer", make<Mpeg2Demultiplexer>},
    {&CLSID_PsiParser, "CoCreateInstance:PsiParser", make<PsiParser>},
    {&CLSID_Mpeg2VideoDecoder, "CoCreateInstance:Mpeg2VideoDecoder", make<Mpeg2VideoDecoder>},
    {&CLSID_MpegAudioDecoder, "CoCreateInstance:MpegAudioDecoder", make<MpegAudioDecoder>},
};
} // namespace

HRESULT CoCreateObject(const GUID& classId, std::shared_ptr<ComObject>& out)
{
    out.reset();
    for (const auto& c : kCreatable) {
        if (*c.id != classId)
            continue;
        if (const HRESULT fault = dshow::injectedFault(c.step); FAILED(fault))
            return fault;
        out = c.make();
        return S_OK;
    }
    return static_cast<HRESULT>(0x80040154u); // class not registered
}
