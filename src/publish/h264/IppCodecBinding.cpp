#include "publish/h264/IppCodecBinding.h"

#include "core/DebugLog.h"
#include "core/Log.h"
#include "platform/ipp/IppLibrary.h"

namespace {
void* g_h264ippModule = nullptr;
constexpr const char* kMp3LibraryName = "mp3ipp.dll";
} // namespace

Mp3IppCreateEncoderFn mp3ippCreateEncoder = nullptr;
Mp3IppInitEncoderFn mp3ippInitEncoder = nullptr;
Mp3IppEncodeSampleFn mp3ippEncodeSample = nullptr;
Mp3IppReleaseEncoderFn mp3ippReleaseEncoder = nullptr;
Mp3IppRefreshEncoderFn mp3ippRefreshEncoder = nullptr;
Mp3IppGetEncoderParamsFn mp3ippGetEncoderParams = nullptr;

void loadH264IppRuntime()
{
    if (g_h264ippModule)
        return;
    void* module = ipp::openLibrary("h264ipp.dll");
    if (!module) {
        logf1("loadH264IppRuntime: cannot load %s", ipp::libraryPath("h264ipp.dll"));
        return;
    }
    auto init = reinterpret_cast<int (*)()>(ipp::findSymbol(module, "h264ippStaticInit"));
    if (!init) {
        log("loadH264IppRuntime: h264ippStaticInit not found");
        ipp::closeLibrary(module);
        return;
    }
    init();
    g_h264ippModule = module;
}

void unloadH264IppRuntime()
{
    if (!g_h264ippModule)
        return;
    ipp::closeLibrary(g_h264ippModule);
    g_h264ippModule = nullptr;
}

bool Mp3IppEncoderLib::load()
{
    if (isLoaded())
        return true;
    module = ipp::openLibrary(kMp3LibraryName);
    if (!module) {
        logf1("Mp3IppEncoderLib: cannot load %s", ipp::libraryPath(kMp3LibraryName));
        return false;
    }
    mp3ippCreateEncoder = reinterpret_cast<Mp3IppCreateEncoderFn>(ipp::findSymbol(module, "mp3ippCreateEncoder"));
    mp3ippInitEncoder = reinterpret_cast<Mp3IppInitEncoderFn>(ipp::findSymbol(module, "mp3ippInitEncoder"));
    mp3ippEncodeSample = reinterpret_cast<Mp3IppEncodeSampleFn>(ipp::findSymbol(module, "mp3ippEncodeSample"));
    mp3ippReleaseEncoder = reinterpret_cast<Mp3IppReleaseEncoderFn>(ipp::findSymbol(module, "mp3ippReleaseEncoder"));
    mp3ippRefreshEncoder = reinterpret_cast<Mp3IppRefreshEncoderFn>(ipp::findSymbol(module, "mp3ippRefreshEncoder"));
    mp3ippGetEncoderParams =
        reinterpret_cast<Mp3IppGetEncoderParamsFn>(ipp::findSymbol(module, "mp3ippGetEncoderParams"));
    if (!mp3ippCreateEncoder || !mp3ippInitEncoder || !mp3ippEncodeSample || !mp3ippReleaseEncoder ||
        !mp3ippRefreshEncoder || !mp3ippGetEncoderParams) {
        log("Mp3IppEncoderLib: an entry point of mp3ipp.dll is missing");
        unload();
        return false;
    }
    encoder = mp3ippCreateEncoder();
    if (!encoder) {
        log("Mp3IppEncoderLib: mp3ippCreateEncoder failed");
        unload();
        return false;
    }
    return true;
}

int Mp3IppEncoderLib::initEncoder(int channels, int bitsPerSample, int sampleRate, int bitrate)
{
    if (!isLoaded())
        return -1;
    return mp3ippInitEncoder(encoder, channels, bitsPerSample, sampleRate, bitrate);
}

int Mp3IppEncoderLib::encodeSample(const void* input, int inputBytes, unsigned char* output, int* outputBytes,
                                   int* samplesPerChannel)
{
    if (!isLoaded())
        return -1;
    return mp3ippEncodeSample(encoder, input, inputBytes, output, outputBytes, samplesPerChannel);
}

// The handle is gone afterwards, so a later unload does not release it twice.
void Mp3IppEncoderLib::releaseEncoder()
{
    if (isLoaded())
        mp3ippReleaseEncoder(encoder);
    encoder = nullptr;
}

int Mp3IppEncoderLib::refreshEncoder() { return isLoaded() ? mp3ippRefreshEncoder(encoder) : -1; }

int Mp3IppEncoderLib::getEncoderParams(int* channels, int* bitsPerSample, int* sampleRate, int* bitrate,
                                       int* frameSamples, int* delaySamples)
{
    if (!isLoaded())
        return -1;
    return mp3ippGetEncoderParams(encoder, channels, bitsPerSample, sampleRate, bitrate, frameSamples, delaySamples);
}

void Mp3IppEncoderLib::unload()
{
    if (encoder && mp3ippReleaseEncoder)
        mp3ippReleaseEncoder(encoder);
    encoder = nullptr;
    ipp::closeLibrary(module);
    module = nullptr;
    mp3ippCreateEncoder = nullptr;
    mp3ippInitEncoder = nullptr;
    mp3ippEncodeSample = nullptr;
    mp3ippReleaseEncoder = nullptr;
    mp3ippRefreshEncoder = nullptr;
    mp3ippGetEncoderParams = nullptr;
}
