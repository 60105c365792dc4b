// libFuzzer target over the RTMPT reply readers: the open reply's connection id, then reply
// bodies (split at every 0xFE byte) taken into the input and read as RTMP messages, as the
// tunnel does with what a server answers. Built and run by tools/rtmp/run-fuzz.
#include "publish/rtmp/RtmpBuffer.h"
#include "publish/rtmp/RtmpPacketObject.h"
#include "publish/rtmp/RtmpProtoHttp.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1 << 20))
        return 0;
    const int n = static_cast<int>(size);
    int at = 0;
    int end = 0;
    while (end < n && data[end] != 0xFE)
        ++end;
    const std::string id = RtmpProtoHttp::connectionIdOf(data, end);
    if (id.size() > static_cast<size_t>(end))
        __builtin_trap();
    at = end + 1;
    RtmpBuffer input(RtmpProto::kBufferCapacity);
    while (at < n) {
        end = at;
        while (end < n && data[end] != 0xFE)
            ++end;
        input.compact();
        bool added = false;
        if (!RtmpProtoHttp::appendReply(input, data + at, end - at, added))
            break;
        while (auto message = RtmpPacketObject::readMessage(input)) {
            if (message->kind == RtmpPacketObject::KindChunkSize) {
                const uint32_t c = static_cast<RtmpPacketObjectChunkSize&>(*message).chunkSize;
                if (c >= 1 && c <= 0x7FFFFFFF)
                    input.setChunkSize(static_cast<int>(c));
            }
        }
        at = end + 1;
    }
    return 0;
}
