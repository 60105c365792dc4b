// libFuzzer target over the RTMPT reply readers as the tunnel uses them: the input is what a
// server sends on one connection, HTTP replies back to back, handed to the reply reader in
// pieces as reads would bring them (the first byte sets the piece sizes). The open reply's body
// gives the connection id; every later body goes into the input, whose RTMP messages are read
// as the tunnel does. Built and run by tools/rtmp/run-fuzz.
#include "publish/rtmp/RtmpBuffer.h"
#include "publish/rtmp/RtmpPacketObject.h"
#include "publish/rtmp/RtmpProtoHttp.h"

#include <algorithm>
#include <cstdint>
#include <memory>

namespace {
// A small bound, so that inputs of fuzzing size reach it.
constexpr int64_t kBound = 4096;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1 << 20))
        return 0;
    const int piece = 1 + data[0] % 64;
    const uint8_t* stream = data + 1;
    const int n = static_cast<int>(size - 1);
    int at = 0;
    bool open = true;
    RtmpBuffer input(RtmpProto::kBufferCapacity);
    auto reply = std::make_unique<RtmptReplyReader>(kBound);
    while (at < n) {
        const int length = std::min(piece, n - at);
        int used = 0;
        const RtmptReplyReader::State state = reply->feed(stream + at, length, used);
        if (used < 0 || used > length)
            __builtin_trap();
        at += used;
        if (static_cast<int64_t>(reply->body().size()) > kBound)
            __builtin_trap();
        if (state == RtmptReplyReader::State::Bad)
            return 0;
        if (state == RtmptReplyReader::State::More) {
            if (used == 0)
                __builtin_trap(); // a reader that takes nothing and wants more would never end
            continue;
        }
        const std::vector<uint8_t>& body = reply->body();
        const int bodyLength = static_cast<int>(body.size());
        if (open) {
            const std::string id = RtmpProtoHttp::connectionIdOf(body.data(), bodyLength);
            if (id.size() > body.size())
                __builtin_trap();
            open = false;
        } else {
            input.compact();
            bool added = false;
            if (!RtmpProtoHttp::appendReply(input, body.data(), bodyLength, added))
                return 0;
            while (auto message = RtmpPacketObject::readMessage(input)) {
                if (message->kind == RtmpPacketObject::KindChunkSize) {
                    const uint32_t c = static_cast<RtmpPacketObjectChunkSize&>(*message).chunkSize;
                    if (c >= 1 && c <= 0x7FFFFFFF)
                        input.setChunkSize(static_cast<int>(c));
                }
            }
        }
        reply = std::make_unique<RtmptReplyReader>(kBound);
    }
    // The server closes the connection here.
    reply->finish();
    if (static_cast<int64_t>(reply->body().size()) > kBound)
        __builtin_trap();
    return 0;
}
