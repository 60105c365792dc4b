// libFuzzer target over what a server can send: the chunk stream reader (reassembly, compressed
// headers, extended times, Set Chunk Size), the message bodies and the AMF0 parser. Built and run
// by tools/rtmp/run-fuzz.
#include "publish/rtmp/FlashField.h"
#include "publish/rtmp/RtmpBuffer.h"
#include "publish/rtmp/RtmpPacketObject.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1 << 20))
        return 0;
    const int n = static_cast<int>(size);

    // AMF0 values straight from the bytes, and written back.
    {
        RtmpBuffer view;
        RtmpBuffer::makeView(view, data, n);
        FlashFieldArrayField list;
        list.readBody(view);
        RtmpBuffer out(4096);
        list.writeBody(out);
    }

    // The chunk stream, arriving in pieces whose sizes come from the first byte.
    RtmpBuffer in(64);
    const int piece = size > 0 ? 1 + data[0] % 97 : 1;
    for (int at = 0; at < n; at += piece) {
        const int m = at + piece <= n ? piece : n - at;
        in.compact();
        if (in.capacity() - in.length() < m)
            in.grow(m);
        std::memcpy(in.data() + in.length(), data + at, static_cast<size_t>(m));
        in.setLength(in.length() + m);
        while (auto message = RtmpPacketObject::readMessage(in)) {
            if (message->kind == RtmpPacketObject::KindChunkSize) {
                const uint32_t c = static_cast<RtmpPacketObjectChunkSize&>(*message).chunkSize;
                if (c >= 1 && c <= 0x7FFFFFFF)
                    in.setChunkSize(static_cast<int>(c));
            }
            if (message->kind != RtmpPacketObject::KindSharedObject) {
                RtmpBuffer out(256);
                out.setChunkSize(128);
                message->writeMessage(out);
            }
        }
    }
    return 0;
}
