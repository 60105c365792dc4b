// libFuzzer target over the client's session as a server drives it: the handshake, then the
// commands from connect to publish, the metadata, media and the closing commands, each reading
// what the server sent. The first byte picks the road: odd, the input is the server's handshake
// reply itself; even, a well-formed handshake is answered and the input is what the server sends
// after it, in pieces whose sizes come from the second byte, one piece per client write. Built and
// run by tools/rtmp/run-fuzz.
#include "publish/rtmp/RtmpPacketObject.h"
#include "publish/rtmp/RtmpStream.h"

#include "tests/publish/rtmp/RtmpTestSupport.h"

#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > (1 << 20))
        return 0;
    const bool rawHandshake = data[0] & 1;
    const size_t piece = 1 + data[1] * 7u;
    const Bytes server(data + 2, data + size);

    auto owned = std::make_unique<FakeProto>();
    FakeProto* proto = owned.get();
    proto->setup("127.0.0.1", 1935, 2000, 4096);
    RtmpStream stream;
    stream.setProto(std::move(owned));
    stream.init(3, 4096);

    size_t at = 0;
    auto nextPiece = [&](FakeProto& p) {
        if (at >= server.size())
            return;
        const size_t n = std::min(piece, server.size() - at);
        p.serve(Bytes(server.begin() + static_cast<long>(at), server.begin() + static_cast<long>(at + n)));
        at += n;
    };
    proto->onWrite = [&](FakeProto& p, const Bytes& sent) {
        if (rawHandshake && at == 0) {
            p.serve(server);
            at = server.size();
        } else if (!rawHandshake && sent.size() == 1537) {
            answerHandshake(p, sent);
        } else {
            nextPiece(p);
        }
    };

    if (!stream.connectTransport() || !stream.Open() || !stream.Handshake())
        return 0;
    const bool akamai = data[1] & 1;
    if (!stream.RtmpConnect({ .app = "live",
                              .flashVersion = "FMS/3,5,4,1003",
                              .swfUrl = "Strevix",
                              .tcUrl = "rtmp://127.0.0.1/live",
                              .fpad = false,
                              .capabilities = -1.0,
                              .audioCodecs = -1.0,
                              .videoCodecs = -1.0,
                              .videoFunction = -1.0,
                              .pageUrl = {},
                              .type = {},
                              .serverKind = akamai ? "AKAMAI" : "",
                              .user = "user",
                              .password = "pw" }))
        return 0;
    if (!stream.RtmpCreateStream(2) || !stream.FCPublish("name") || !stream.Publish("name"))
        return 0;
    RtmpMetaData meta;
    meta.width = 320;
    meta.height = 240;
    stream.RtmpSendMetaData(meta);
    RtmpPacketObjectVideo video;
    video.chunkStreamId = 6;
    video.allocateBody(64);
    video.length = 64;
    for (int i = 0; i < 8 && !proto->failed(); ++i) {
        video.absoluteTime = i * 33;
        stream.RtmpSendObject(video);
        stream.flushOutput();
    }
    stream.RtmpCloseStream();
    stream.RtmpDeleteStream();
    return 0;
}
