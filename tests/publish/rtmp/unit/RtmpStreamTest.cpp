#include "publish/rtmp/RtmpStream.h"

#include "publish/rtmp/RtmpPacketObject.h"
#include "publish/rtmp/RtmpProto.h"
#include "tests/core/support/LogCapture.h"
#include "tests/publish/rtmp/RtmpTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

namespace {

bool logged(const LogCapture& c, const std::string& text)
{
    const auto lines = c.infoTexts();
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

int countLogged(const LogCapture& c, const std::string& text)
{
    const auto lines = c.infoTexts();
    return static_cast<int>(std::count(lines.begin(), lines.end(), text));
}

Bytes encode(RtmpPacketObject& m, int chunkSize = 128)
{
    ServerWriter w(chunkSize);
    return w.encode(m);
}

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

std::unique_ptr<FlashFieldArrayNamedField> status(const char* code)
{
    auto o = std::make_unique<FlashFieldArrayNamedField>();
    o->addString("level", "status");
    o->addString("code", code);
    return o;
}

Bytes connectResult(double id = 1)
{
    auto m = command(3, "_result", id);
    auto props = std::make_unique<FlashFieldArrayNamedField>();
    props->addString("fmsVer", "FMS/3,0,1,123");
    m->values.append(std::move(props));
    m->values.append(status("NetConnection.Connect.Success"));
    return encode(*m);
}

Bytes createStreamResult(double streamId, double id = 2)
{
    auto m = command(3, "_result", id);
    m->values.append(std::make_unique<FlashFieldNull>());
    m->values.append(std::make_unique<FlashFieldNumber>(streamId));
    return encode(*m);
}

Bytes onStatus(const char* code, int chunkStreamId = 5)
{
    auto m = command(chunkStreamId, "onStatus", 0);
    m->values.append(std::make_unique<FlashFieldNull>());
    m->values.append(status(code));
    return encode(*m);
}

Bytes named(const char* name, double id = 0)
{
    auto m = command(3, name, id);
    m->values.append(std::make_unique<FlashFieldNull>());
    return encode(*m);
}

Bytes windowSize(uint32_t size)
{
    RtmpPacketObjectAcknowledgementWindowSize m;
    m.chunkStreamId = 2;
    m.windowSize = size;
    return encode(m);
}

Bytes peerBandwidth()
{
    RtmpPacketObjectClientResponse m;
    m.chunkStreamId = 2;
    m.allocateBody(5);
    const uint8_t body[5] = {0, 0x4C, 0x4B, 0x40, 2};
    std::copy(body, body + 5, m.body());
    m.length = 5;
    return encode(m);
}

Bytes chunkSize(uint32_t size)
{
    RtmpPacketObjectChunkSize m;
    m.chunkStreamId = 2;
    m.chunkSize = size;
    return encode(m);
}

Bytes pingRequest(uint32_t stamp)
{
    RtmpPacketObjectPing m;
    m.chunkStreamId = 2;
    m.allocateBody(6);
    const uint8_t body[6] = {0, 6, uint8_t(stamp >> 24), uint8_t(stamp >> 16), uint8_t(stamp >> 8), uint8_t(stamp)};
    std::copy(body, body + 6, m.body());
    m.length = 6;
    return encode(m);
}

class RtmpStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto p = std::make_unique<FakeProto>();
        p->setup("127.0.0.1", 1935, 2000, 65536);
        proto = p.get();
        stream.setProto(std::move(p));
        stream.init(3, 4096);
    }

    bool handshake(const Bytes& extra = {})
    {
        proto->onWrite = [extra](FakeProto& p, const Bytes& b) { answerHandshake(p, b, extra); };
        EXPECT_TRUE(stream.connectTransport());
        EXPECT_TRUE(stream.Open());
        const bool ok = stream.Handshake();
        proto->onWrite = nullptr;
        return ok;
    }

    bool connect(const std::string& serverKind = {}, const std::string& user = {}, const std::string& password = {})
    {
        return stream.RtmpConnect({ .app = "live",
                                    .flashVersion = "FMS/3,5,4,1003",
                                    .swfUrl = "Strevix",
                                    .tcUrl = "rtmp://127.0.0.1/live",
                                    .serverKind = serverKind,
                                    .user = user,
                                    .password = password });
    }

    void toConnected()
    {
        ASSERT_TRUE(handshake());
        proto->serve(connectResult());
        ASSERT_TRUE(connect());
    }

    void toPublishing()
    {
        toConnected();
        proto->serve(createStreamResult(1));
        ASSERT_TRUE(stream.RtmpCreateStream(2));
        proto->serve(onStatus("NetStream.Publish.Start"));
        ASSERT_TRUE(stream.Publish("name"));
    }

    // What the client wrote after the handshake (C0, C1 and C2 skipped), as messages.
    std::vector<std::unique_ptr<RtmpPacketObject>> clientMessages()
    {
        Bytes all = proto->allWritten();
        ServerReader r;
        r.feed(Bytes(all.begin() + 1537 + 1536, all.end()));
        return r.messages();
    }

    RtmpPacketObjectObjects* lastCommand(std::vector<std::unique_ptr<RtmpPacketObject>>& ms)
    {
        for (auto it = ms.rbegin(); it != ms.rend(); ++it)
            if ((*it)->kind == RtmpPacketObject::KindCommand || (*it)->kind == RtmpPacketObject::KindNotify)
                return static_cast<RtmpPacketObjectObjects*>(it->get());
        return nullptr;
    }

    LogCapture capture;
    RtmpStream stream;
    FakeProto* proto = nullptr;
};

TEST_F(RtmpStreamTest, HandshakeSucceedsAndKeepsS1)
{
    ASSERT_TRUE(handshake());
    EXPECT_EQ(stream.state(), RtmpStream::HandshakeDone);
    EXPECT_TRUE(logged(capture, "RtmpStream: Handshake Successful"));
    EXPECT_EQ(stream.serverHandshake()[0], 1);
    for (int i = 4; i < 8; ++i)
        EXPECT_EQ(stream.serverHandshake()[i], 0);
    EXPECT_EQ(stream.serverHandshake()[8], static_cast<uint8_t>(8 * 7 + 1));
    // C1: zero time and zero bytes, then the signature.
    const Bytes& c = proto->writes.at(0);
    ASSERT_EQ(c.size(), 1537u);
    EXPECT_EQ(c[0], 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(c.data() + 9)), "This is Strevix, by Zelmora");
    EXPECT_EQ(proto->input().remaining(), 0);
}

TEST_F(RtmpStreamTest, HandshakeKeepsWhatFollowsTheReplyAsInput)
{
    ASSERT_TRUE(handshake(chunkSize(4096)));
    EXPECT_EQ(proto->input().remaining(), 16);
    proto->serve(connectResult());
    ASSERT_TRUE(connect());
    EXPECT_EQ(stream.inputChunkSize(), 4096);
}

TEST_F(RtmpStreamTest, HandshakeRejectsS2ThatDoesNotEchoC1)
{
    proto->onWrite = [](FakeProto& p, const Bytes& b) {
        Bytes copy = b;
        copy[1 + 100] ^= 0xFF;
        answerHandshake(p, copy);
    };
    stream.connectTransport();
    stream.Open();
    EXPECT_FALSE(stream.Handshake());
    EXPECT_EQ(stream.state(), RtmpStream::Opened);
}

TEST_F(RtmpStreamTest, HandshakeIgnoresTheServerTimeFieldsOfS2)
{
    proto->onWrite = [](FakeProto& p, const Bytes& b) {
        Bytes copy = b;
        for (int i = 1; i < 9; ++i)
            copy[i] = 0x55;
        answerHandshake(p, copy);
    };
    stream.connectTransport();
    stream.Open();
    EXPECT_TRUE(stream.Handshake());
}

TEST_F(RtmpStreamTest, HandshakeRejectsWrongVersion)
{
    proto->onWrite = [](FakeProto& p, const Bytes& b) {
        answerHandshake(p, b);
        p.pending.back()[0] = 6;
    };
    stream.connectTransport();
    stream.Open();
    EXPECT_FALSE(stream.Handshake());
}

TEST_F(RtmpStreamTest, SilentServerFailsTheHandshakeAfterTenSeconds)
{
    stream.connectTransport();
    stream.Open();
    const double start = proto->clock;
    EXPECT_FALSE(stream.Handshake());
    EXPECT_GE(proto->clock - start, 10000.0);
    EXPECT_LT(proto->clock - start, 12500.0);
    const int onceMore = countLogged(capture, "RtmpStream: Handshake receive Once More");
    EXPECT_GE(onceMore, 2);
    EXPECT_LE(onceMore, 5);
}

TEST_F(RtmpStreamTest, OpenOnlyOnceAndConnectOnlyFromCreated)
{
    ASSERT_TRUE(stream.connectTransport());
    EXPECT_FALSE(stream.connectTransport());
    EXPECT_TRUE(stream.Open());
    EXPECT_FALSE(stream.Open());
}

TEST_F(RtmpStreamTest, HandshakeBeforeOpenIsRefused)
{
    EXPECT_FALSE(stream.Handshake());
    EXPECT_TRUE(logged(capture, "RtmpStream: HandShake ERROR (Use Open before)"));
}

struct StampCase {
    const char* name;
    std::vector<int64_t> times;
    int lastHeaderType;
    uint32_t lastTimeField;
    const char* logLine; // nullptr: none expected
};

class TimeStamps : public RtmpStreamTest, public ::testing::WithParamInterface<StampCase> {};

TEST_P(TimeStamps, HeaderTypeAndTimeField)
{
    const StampCase& c = GetParam();
    RtmpPacketObjectVideo m;
    m.chunkStreamId = 6;
    for (int64_t t : c.times) {
        m.absoluteTime = t;
        stream.checkTimeStamp(m);
    }
    EXPECT_EQ(m.headerType, c.lastHeaderType);
    EXPECT_EQ(m.timeField, c.lastTimeField);
    if (c.logLine) {
        EXPECT_TRUE(logged(capture, c.logLine));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, TimeStamps,
    ::testing::Values(
        StampCase{"first", {5000}, 0, 5000, nullptr}, StampCase{"delta", {5000, 5040}, 1, 40, nullptr},
        StampCase{"backwards",
                  {5000, 5040, 4990},
                  1,
                  0,
                  "RtmpStream: ** Time stamp Error detected. ** Negative time stamp flow Previous(5040) Current(4990)"},
        StampCase{"negative", {-5}, 0, 0, "RtmpStream: ** Time stamp Error detected. ** Packet time is negative -5"},
        StampCase{"extendedFirst", {20000000}, 0, 20000000, nullptr},
        StampCase{"extendedDelta", {0, 20000000}, 1, 20000000, nullptr},
        StampCase{"afterBackwards", {5000, 5040, 4990, 5100}, 1, 60, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RtmpStreamTest, LargeTimeIsSentAsExtendedTimeStamp)
{
    toConnected();
    RtmpPacketObjectVideo m;
    m.chunkStreamId = 6;
    m.allocateBody(5000);
    m.length = 5000;
    m.absoluteTime = 0x1234567;
    ASSERT_TRUE(stream.RtmpSendObject(m));
    ASSERT_TRUE(stream.flushOutput());
    auto ms = clientMessages();
    ASSERT_FALSE(ms.empty());
    EXPECT_EQ(ms.back()->kind, RtmpPacketObject::KindVideo);
    EXPECT_EQ(ms.back()->timeField, 0x1234567u);
    EXPECT_EQ(ms.back()->length, 5000);
}

TEST_F(RtmpStreamTest, ConnectWithControlMessagesAheadOfTheResult)
{
    ASSERT_TRUE(handshake());
    proto->serve(concat({windowSize(5000000), peerBandwidth(), chunkSize(4096), connectResult()}));
    ASSERT_TRUE(connect());
    EXPECT_EQ(stream.state(), RtmpStream::Connected);
    EXPECT_EQ(stream.inputChunkSize(), 4096);
    EXPECT_EQ(stream.outputChunkSize(), 4096);
    auto ms = clientMessages();
    ASSERT_GE(ms.size(), 3u);
    EXPECT_EQ(ms[0]->kind, RtmpPacketObject::KindChunkSize);
    EXPECT_EQ(static_cast<RtmpPacketObjectChunkSize&>(*ms[0]).chunkSize, 4096u);
    auto* c = static_cast<RtmpPacketObjectObjects*>(ms[1].get());
    ASSERT_TRUE(c->isNamed("connect"));
    auto* props = static_cast<FlashFieldArrayNamedField*>(c->values.at(2));
    EXPECT_EQ(*flashText(props->find("app")), "live");
    EXPECT_EQ(*flashText(props->find("tcUrl")), "rtmp://127.0.0.1/live");
    EXPECT_EQ(*flashText(props->find("broadcasting_app")), "Strevix 20.2.61");
    EXPECT_NE(props->find("operation_system"), nullptr);
    EXPECT_EQ(props->find("capabilities"), nullptr);
    EXPECT_EQ(props->find("pageUrl"), nullptr);
    // The window size is echoed, with time 0.
    ASSERT_EQ(ms[2]->kind, RtmpPacketObject::KindWindowSize);
    EXPECT_EQ(static_cast<RtmpPacketObjectAcknowledgementWindowSize&>(*ms[2]).windowSize, 5000000u);
    EXPECT_EQ(ms[2]->timeField, 0u);
}

TEST_F(RtmpStreamTest, BandwidthCheckBeforeResultIsSkipped)
{
    ASSERT_TRUE(handshake());
    proto->serve(concat({named("onBWDone"), connectResult()}));
    EXPECT_TRUE(connect());
}

TEST_F(RtmpStreamTest, ConnectAnsweredWithWrongTransactionFails)
{
    ASSERT_TRUE(handshake());
    proto->serve(connectResult(2));
    EXPECT_FALSE(connect());
    EXPECT_EQ(stream.state(), RtmpStream::HandshakeDone);
    EXPECT_TRUE(logged(capture, "RtmpStream: Connect Fail"));
}

TEST_F(RtmpStreamTest, ConnectRefusedWithErrorFails)
{
    ASSERT_TRUE(handshake());
    proto->serve(named("_error", 1));
    EXPECT_FALSE(connect());
}

TEST_F(RtmpStreamTest, NoAnswerTimesOut)
{
    ASSERT_TRUE(handshake());
    const double start = proto->clock;
    EXPECT_FALSE(connect());
    EXPECT_GT(proto->clock - start, 5000.0);
    EXPECT_TRUE(logged(capture, "RtmpStream: Connect Fail"));
    const auto lines = capture.infoTexts();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("RtmpStream: WaitResult fail TimeOut ", 0) == 0; }));
}

TEST_F(RtmpStreamTest, UnparsableMessageAheadOfTheAnswerIsSkipped)
{
    ASSERT_TRUE(handshake());
    const Bytes bad = {0x03, 0, 0, 0, 0, 0, 2, 20, 0, 0, 0, 0, 0x11, 0x11}; // AMF3 values: unknown here
    proto->serve(concat({bad, connectResult()}));
    EXPECT_TRUE(connect());
}

TEST_F(RtmpStreamTest, AnswersSplitAcrossReadsAndSharingAReadAreAllFound)
{
    ASSERT_TRUE(handshake());
    const Bytes result = connectResult();
    proto->serve(Bytes(result.begin(), result.begin() + 20));
    // The rest of connect's answer and createStream's answer arrive together.
    proto->serve(concat({Bytes(result.begin() + 20, result.end()), createStreamResult(1)}));
    ASSERT_TRUE(connect());
    const int receives = proto->receives;
    ASSERT_TRUE(stream.RtmpCreateStream(2));
    EXPECT_EQ(proto->receives, receives); // taken from the input already there
    EXPECT_EQ(stream.getStreamId(), 1);
}

TEST_F(RtmpStreamTest, CreateStream)
{
    toConnected();
    proto->serve(concat({named("onBWDone"), createStreamResult(1.0)}));
    ASSERT_TRUE(stream.RtmpCreateStream(2));
    EXPECT_EQ(stream.getStreamId(), 1);
    EXPECT_EQ(stream.state(), RtmpStream::StreamCreated);
    EXPECT_TRUE(logged(capture, "RtmpStream: CreateStream Successfull (stream_id=1)"));
}

TEST_F(RtmpStreamTest, CreateStreamWithoutNumericIdFails)
{
    toConnected();
    auto m = command(3, "_result", 2);
    m->values.append(std::make_unique<FlashFieldNull>());
    m->values.append(std::make_unique<FlashFieldString>("1"));
    proto->serve(encode(*m));
    EXPECT_FALSE(stream.RtmpCreateStream(2));
    EXPECT_TRUE(logged(capture, "RtmpStream: CreateStream can't find answer object"));
    proto->serve(createStreamResult(1e300));
    EXPECT_FALSE(stream.RtmpCreateStream(2));
}

TEST_F(RtmpStreamTest, PublishNeedsTheStartStatus)
{
    toConnected();
    proto->serve(createStreamResult(1));
    ASSERT_TRUE(stream.RtmpCreateStream(2));
    proto->serve(onStatus("NetStream.Publish.BadName"));
    EXPECT_FALSE(stream.Publish("name"));
    EXPECT_EQ(stream.state(), RtmpStream::StreamCreated);
    EXPECT_TRUE(logged(capture, "RtmpStream: Publish refused (NetStream.Publish.BadName)"));
    proto->serve(onStatus("NetStream.Publish.Start"));
    EXPECT_TRUE(stream.Publish("name"));
    EXPECT_EQ(stream.state(), RtmpStream::Publishing);
    auto ms = clientMessages();
    auto* p = lastCommand(ms);
    ASSERT_TRUE(p->isNamed("publish"));
    EXPECT_EQ(p->chunkStreamId, 4);
    EXPECT_EQ(p->values.count(), 4);
    EXPECT_EQ(*flashText(p->values.at(3)), "name");
    // The header carries the stream id little-endian; read most significant first it is reversed.
    EXPECT_EQ(p->streamId, reverseBytes32(1));
}

TEST_F(RtmpStreamTest, PublishBeforeCreateStreamIsRefusedWithoutSending)
{
    toConnected();
    const size_t writes = proto->writes.size();
    EXPECT_FALSE(stream.Publish("name"));
    EXPECT_TRUE(logged(capture, "RtmpStream: Publish error (Use CreateStream first)"));
    EXPECT_EQ(proto->writes.size(), writes);
}

TEST_F(RtmpStreamTest, FCPublishUsesTypeOneHeaderAndSetsStreamId)
{
    toConnected();
    auto m = command(4, "onFCPublish", 0);
    m->values.append(std::make_unique<FlashFieldNull>());
    m->values.append(status("NetStream.Publish.Start"));
    proto->serve(encode(*m));
    ASSERT_TRUE(stream.FCPublish("name"));
    EXPECT_EQ(stream.getStreamId(), 0);
    EXPECT_EQ(stream.state(), RtmpStream::Connected);
    const Bytes& last = proto->writes.back();
    EXPECT_EQ(last[0], 0x44); // header type 1, chunk stream 4
}

TEST_F(RtmpStreamTest, MetaDataProperties)
{
    toPublishing();
    std::tm t{};
    t.tm_year = 2011 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 9;
    t.tm_min = 7;
    t.tm_sec = 2;
    t.tm_isdst = -1;
    stream.setCreationTime(static_cast<int64_t>(std::mktime(&t)));
    ASSERT_TRUE(stream.RtmpSendMetaData({ 99, 44100, 2, 128, "Strevix Audio", 99, 66, 0, 640, 360, 1000, 30, 2, "",
                                          "Strevix 20.2.61", 255, "Strevix Video" }));
    auto ms = clientMessages();
    auto* m = lastCommand(ms);
    ASSERT_EQ(m->kind, RtmpPacketObject::KindNotify);
    ASSERT_TRUE(m->isNamed("@setDataFrame"));
    EXPECT_EQ(*flashText(m->values.at(1)), "onMetaData");
    auto* o = static_cast<FlashFieldArrayNamedField*>(m->values.at(2));
    EXPECT_EQ(o->find("author"), nullptr);
    EXPECT_EQ(*flashText(o->find("copyright")), "Strevix 20.2.61");
    EXPECT_EQ(*flashText(o->find("creationdate")), "2011.03.05-09:07:02");
    EXPECT_EQ(*flashText(o->find("streamIdentifier")), "0000FF");
    EXPECT_EQ(*flashText(o->find("videocodecid")), "avc1");
    EXPECT_EQ(*flashText(o->find("audiocodecid")), "mp4a");
    double v = 0;
    EXPECT_TRUE(flashNumber(o->find("avcprofile"), v));
    EXPECT_EQ(v, 66);
    EXPECT_EQ(o->at(0)->name(), "copyright");
    EXPECT_EQ(o->at(o->count() - 1)->name(), "streamIdentifier");
}

TEST_F(RtmpStreamTest, MetaDataWithOtherCodecHasNoAvcFields)
{
    toPublishing();
    ASSERT_TRUE(stream.RtmpSendMetaData({ 2, 44100, 2, 128, "a", 7, 66, 0, 640, 360, 0, 30, 2, "user", "c", 1, "v" }));
    auto ms = clientMessages();
    auto* o = static_cast<FlashFieldArrayNamedField*>(lastCommand(ms)->values.at(2));
    double v = 0;
    EXPECT_TRUE(flashNumber(o->find("videocodecid"), v));
    EXPECT_EQ(v, 7);
    EXPECT_TRUE(flashNumber(o->find("audiocodecid"), v));
    EXPECT_EQ(o->find("avcprofile"), nullptr);
    EXPECT_EQ(o->find("avclevel"), nullptr);
    EXPECT_EQ(*flashText(o->find("author")), "user");
}

TEST_F(RtmpStreamTest, ClosingOrder)
{
    toPublishing();
    EXPECT_FALSE(stream.RtmpDeleteStream());
    EXPECT_TRUE(logged(capture, "RtmpStream: DeleteStream (Use RTMP_CloseStream first)"));
    proto->serve(onStatus("NetStream.Unpublish.Success"));
    ASSERT_TRUE(stream.RtmpCloseStream());
    EXPECT_EQ(stream.state(), RtmpStream::StreamCreated);
    ASSERT_TRUE(stream.RtmpDeleteStream());
    EXPECT_EQ(stream.state(), RtmpStream::Created);
    EXPECT_EQ(stream.getStreamId(), -1);
    auto ms = clientMessages();
    auto* d = lastCommand(ms);
    ASSERT_TRUE(d->isNamed("deleteStream"));
    double id = 0;
    EXPECT_TRUE(flashNumber(d->values.at(3), id));
    EXPECT_EQ(id, 1);
}

TEST_F(RtmpStreamTest, UnrelatedMessagesAheadOfAnAnswerAreSkipped)
{
    ASSERT_TRUE(handshake());
    // A notice, another transaction's result and an onStatus come before connect's own result.
    proto->serve(concat({named("onFCPublish"), connectResult(7), onStatus("NetStream.Play.Reset")}));
    proto->serve(connectResult());
    ASSERT_TRUE(connect());
    proto->serve(concat({named("onFCPublish"), createStreamResult(1)}));
    ASSERT_TRUE(stream.RtmpCreateStream(2));
    EXPECT_EQ(stream.getStreamId(), 1);
}

TEST_F(RtmpStreamTest, ErrorForTheTransactionFailsAtOnceWithTheServerCode)
{
    ASSERT_TRUE(handshake());
    auto refusal = command(3, "_error", 1);
    refusal->values.append(std::make_unique<FlashFieldNull>());
    refusal->values.append(status("NetConnection.Connect.Rejected"));
    proto->serve(encode(*refusal));
    const double start = proto->clock;
    EXPECT_FALSE(connect());
    EXPECT_LT(proto->clock - start, 100.0);
    EXPECT_TRUE(logged(capture, "RtmpStream: _result refused (NetConnection.Connect.Rejected)"));
    EXPECT_TRUE(logged(capture, "RtmpStream: Connect Fail"));
    EXPECT_EQ(stream.refusal().kind, RtmpRefusalKind::Connection);
    EXPECT_EQ(stream.refusal().code, "NetConnection.Connect.Rejected");
}

// A refused connect that carried a login, given or in the service's address, is a refused login.
TEST_F(RtmpStreamTest, ARefusedConnectCarryingALoginIsARefusedLogin)
{
    for (int withUser = 0; withUser < 2; ++withUser) {
        RtmpStream s;
        auto p = std::make_unique<FakeProto>();
        p->setup("127.0.0.1", 1935, 2000, 65536);
        FakeProto* fake = p.get();
        s.setProto(std::move(p));
        s.init(3, 4096);
        fake->onWrite = [](FakeProto& fp, const Bytes& b) { answerHandshake(fp, b, {}); };
        ASSERT_TRUE(s.connectTransport());
        ASSERT_TRUE(s.Open());
        ASSERT_TRUE(s.Handshake());
        fake->onWrite = nullptr;
        auto refusal = command(3, "_error", 1);
        refusal->values.append(std::make_unique<FlashFieldNull>());
        refusal->values.append(status("NetConnection.Connect.Rejected"));
        fake->serve(encode(*refusal));
        EXPECT_FALSE(s.RtmpConnect({ .app = withUser ? "live" : "live/channel/username=u/password=p/isAutoLive=true",
                                     .tcUrl = "rtmp://127.0.0.1/live",
                                     .user = withUser ? "u" : "" }));
        EXPECT_EQ(s.refusal().kind, RtmpRefusalKind::Login) << withUser;
    }
}

TEST_F(RtmpStreamTest, APublishRefusalIsNotedWithItsKind)
{
    EXPECT_EQ(publishRefusalKind("NetStream.Publish.BadName"), RtmpRefusalKind::StreamName);
    EXPECT_EQ(publishRefusalKind("NetStream.Publish.Denied"), RtmpRefusalKind::Publish);
    EXPECT_EQ(stream.refusal().kind, RtmpRefusalKind::None);
}

TEST_F(RtmpStreamTest, UnansweredCloseStreamIsFollowedByDeleteStreamSoon)
{
    toPublishing();
    const double start = proto->clock;
    EXPECT_FALSE(stream.RtmpCloseStream()); // the server never confirms
    EXPECT_LE(proto->clock - start, RtmpStream::kCloseWaitMs + 500.0);
    EXPECT_EQ(stream.state(), RtmpStream::StreamCreated);
    ASSERT_TRUE(stream.RtmpDeleteStream());
    auto ms = clientMessages();
    ASSERT_TRUE(lastCommand(ms)->isNamed("deleteStream"));
}

// A server that asked for acknowledgements every `window` bytes; the client sends video
// messages of `size` bytes, 100 ms apart, for 8 s, over a link that leaves a share of what was
// flushed waiting in the send queue. An acknowledgement is owed once the server has received a
// window past the last one; none for the transport's time-out (2000 ms) fails the link.
struct AckCase {
    const char* name;
    uint32_t window;
    int size;
    bool serverAcknowledges;
    bool linkStaysUp;
    double owedAfterMs; // when the first window past the last acknowledgement is received
    double unconfirmedShare = 0.0;
};

class Acknowledgements : public RtmpStreamTest, public ::testing::WithParamInterface<AckCase> {};

TEST_P(Acknowledgements, ServerThatStopsAcknowledgingFailsTheLinkAfterTheTimeOut)
{
    const AckCase& c = GetParam();
    toPublishing();
    proto->serve(windowSize(c.window));
    proto->unconfirmedShare = c.unconfirmedShare;
    RtmpPacketObjectVideo video;
    video.chunkStreamId = 6;
    video.allocateBody(c.size);
    std::fill(video.body(), video.body() + c.size, 0x27);
    video.length = c.size;
    const double start = proto->clock;
    double failedAfter = -1.0;
    for (int i = 0; i < 80; ++i) {
        video.absoluteTime = i * 100;
        const bool ok = stream.RtmpSendObject(video) && stream.flushOutput();
        if (!ok) {
            failedAfter = proto->clock - start;
            break;
        }
        if (c.serverAcknowledges) {
            RtmpPacketObjectAcknowledgement ack;
            ack.chunkStreamId = 2;
            ack.sequenceNumber = static_cast<uint32_t>(proto->bytesFlushed());
            ack.length = 4;
            proto->serve(encode(ack));
        }
        proto->clock += 100;
    }
    if (c.linkStaysUp) {
        EXPECT_EQ(failedAfter, -1.0);
        EXPECT_FALSE(proto->failed());
    } else {
        ASSERT_GE(failedAfter, c.owedAfterMs + 2000.0); // the transport's time-out, once one is owed
        EXPECT_LE(failedAfter, c.owedAfterMs + 2000.0 + 3 * 100.0 + 100.0);
        EXPECT_TRUE(proto->failed());
        const auto lines = capture.infoTexts();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
            return l.rfind("RtmpStream: the server acknowledged nothing for ", 0) == 0;
        }));
    }
}

INSTANTIATE_TEST_SUITE_P(
    RtmpStream, Acknowledgements,
    ::testing::Values(AckCase{"Acknowledged", 1000, 1000, true, true, 0.0},
                      AckCase{"Silent", 1000, 1000, false, false, 100.0},
                      // A window as large as the whole run's half: the acknowledgement owed after
                      // the first half never comes.
                      AckCase{"SilentWithALargeWindow", 300000, 10000, false, false, 2900.0},
                      AckCase{"AcknowledgedWithALargeWindow", 300000, 10000, true, true, 0.0},
                      // A slow link: three quarters of what was flushed still wait to leave, so
                      // the server has received less than its window and owes nothing.
                      AckCase{"SlowLinkOwesNothing", 300000, 10000, false, true, 0.0, 0.75},
                      // Half of it has left: the server has received its window by 2.9 s.
                      AckCase{"HalfDeliveredSilent", 150000, 10000, false, false, 2900.0, 0.5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RtmpStreamTest, AkamaiChallengeInTheSameReadAsTheResult)
{
    ASSERT_TRUE(handshake());
    auto challenge = command(3, "setChallenge", 0);
    challenge->values.append(std::make_unique<FlashFieldNull>());
    challenge->values.append(std::make_unique<FlashFieldNumber>(12345));
    challenge->values.append(std::make_unique<FlashFieldString>("nonce"));
    auto login = command(3, "onClientLogin", 0);
    proto->serve(concat({connectResult(), encode(*challenge), encode(*login)}));
    ASSERT_TRUE(connect("AKAMAI", "user", "pw/with:odd"));
    EXPECT_EQ(stream.challengeValue(), 12345);
    EXPECT_EQ(stream.challengeText(), "nonce");
    EXPECT_TRUE(logged(capture, "RtmpStream: ClientLogin Successful"));

    auto ms = clientMessages();
    auto* c = static_cast<RtmpPacketObjectObjects*>(ms[1].get());
    ASSERT_TRUE(c->isNamed("connect"));
    EXPECT_EQ(*flashText(c->values.at(3)), "encoder:0.0.0.0:user");
    EXPECT_EQ(*flashText(c->values.at(4)), "EntryPoint");
    auto* l = lastCommand(ms);
    ASSERT_TRUE(l->isNamed("ClientLogin"));
    const std::string text = "encoder:0.0.0.0:user:12345.0";
    EXPECT_EQ(*flashText(l->values.at(3)), text);
    EXPECT_EQ(*flashText(l->values.at(4)), md5Hex("nonce:pw/with:odd" + md5Hex(text + ":nonce:pw/with:odd")));
    for (int i = 0; i < l->values.count(); ++i)
        if (const std::string* s = flashText(l->values.at(i))) {
            EXPECT_EQ(s->find("pw/with:odd"), std::string::npos);
        }
}

TEST_F(RtmpStreamTest, AkamaiWithoutChallengeStillLogsIn)
{
    ASSERT_TRUE(handshake());
    auto challenge = command(3, "setChallenge", 0);
    challenge->values.append(std::make_unique<FlashFieldNull>());
    challenge->values.append(std::make_unique<FlashFieldNumber>(1));
    auto login = command(3, "onClientLogin", 0);
    proto->serve(concat({connectResult(), encode(*challenge), encode(*login)}));
    ASSERT_TRUE(connect("AKAMAI", "user", "pw"));
    EXPECT_TRUE(logged(capture, "Akamai: error getting SessionId and Challenge"));
    EXPECT_EQ(stream.challengeValue(), 0);
}

TEST(Md5Hex, KnownDigest)
{
    EXPECT_EQ(md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
}

TEST_F(RtmpStreamTest, OversizedConnectFailsToWrite)
{
    ASSERT_TRUE(handshake());
    EXPECT_FALSE(stream.RtmpConnect({ .app = "live", .flashVersion = std::string(40000, 'f'), .swfUrl = "Strevix" }));
    EXPECT_TRUE(logged(capture, "RtmpStream: Error writing data"));
}

TEST_F(RtmpStreamTest, ControlMessagesDuringPublishingAreHandledAndOthersDropped)
{
    toPublishing();
    proto->serve(concat({onStatus("NetStream.Publish.Whatever"), chunkSize(8192), pingRequest(0xABCDEF01),
                         windowSize(2500000)}));
    RtmpPacketObjectAudio a;
    a.chunkStreamId = 5;
    a.allocateBody(10);
    a.length = 10;
    a.absoluteTime = 10;
    ASSERT_TRUE(stream.RtmpSendObject(a));
    EXPECT_TRUE(logged(capture, "RtmpStream: Unhanded Rtmp packet *****"));
    EXPECT_TRUE(logged(capture, "RtmpStream: Chunk size 8192"));
    EXPECT_EQ(stream.inputChunkSize(), 8192);
    ASSERT_TRUE(stream.flushOutput());
    auto ms = clientMessages();
    bool pong = false, echo = false;
    for (auto& m : ms) {
        if (m->kind == RtmpPacketObject::KindPing) {
            auto& p = static_cast<RtmpPacketObjectPing&>(*m);
            EXPECT_EQ(p.eventType(), RtmpPacketObjectPing::kPingResponse);
            EXPECT_EQ(Bytes(p.body() + 2, p.body() + 6), (Bytes{0xAB, 0xCD, 0xEF, 0x01}));
            pong = true;
        }
        if (m->kind == RtmpPacketObject::KindWindowSize)
            echo = static_cast<RtmpPacketObjectAcknowledgementWindowSize&>(*m).windowSize == 2500000;
    }
    EXPECT_TRUE(pong);
    EXPECT_TRUE(echo);
}

TEST_F(RtmpStreamTest, ChunkSizeOutOfRangeIsRefused)
{
    toConnected();
    proto->serve(chunkSize(0));
    RtmpPacketObjectAudio a;
    a.chunkStreamId = 5;
    a.allocateBody(1);
    a.length = 1;
    stream.RtmpSendObject(a);
    EXPECT_EQ(stream.inputChunkSize(), 128);
}

TEST_F(RtmpStreamTest, FailedTransportSkipsEveryOperation)
{
    toPublishing();
    proto->setFailed();
    RtmpPacketObjectAudio a;
    a.chunkStreamId = 5;
    EXPECT_FALSE(stream.RtmpSendObject(a));
    EXPECT_FALSE(stream.flushOutput());
    EXPECT_FALSE(stream.RtmpCloseStream());
    EXPECT_TRUE(logged(capture, "RtmpStream::RtmpSendObject Skip (Fail)"));
    EXPECT_TRUE(logged(capture, "RtmpStream::RtmpCloseStream Skip (Fail)"));
}

} // namespace

namespace {

// Answers in forms a server may choose: every one is a valid answer and is taken.
struct AnswerFormCase {
    const char* name;
    std::function<Bytes()> connectAnswer;
    std::function<Bytes()> publishAnswer; // empty: the usual one
};

class AnswerForms : public RtmpStreamTest, public ::testing::WithParamInterface<AnswerFormCase> {};

TEST_P(AnswerForms, AreTakenAsAnswers)
{
    const AnswerFormCase& c = GetParam();
    ASSERT_TRUE(handshake());
    proto->serve(c.connectAnswer());
    ASSERT_TRUE(connect());
    proto->serve(createStreamResult(1));
    ASSERT_TRUE(stream.RtmpCreateStream(2));
    proto->serve(c.publishAnswer ? c.publishAnswer() : onStatus("NetStream.Publish.Start"));
    EXPECT_TRUE(stream.Publish("name"));
}

std::unique_ptr<FlashFieldNamedField> property(const char* name, std::unique_ptr<FlashField> value)
{
    auto p = std::make_unique<FlashFieldNamedField>();
    p->setName(name);
    p->setValue(std::move(value));
    return p;
}

Bytes resultWith(int chunkStreamId, std::unique_ptr<FlashField> first, std::unique_ptr<FlashField> information)
{
    auto m = command(chunkStreamId, "_result", 1);
    m->values.append(std::move(first));
    m->values.append(std::move(information));
    return encode(*m);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AnswerForms,
    ::testing::Values(
        // The last chunk stream id of the three-byte form, in a reply longer than one chunk.
        AnswerFormCase{"ChunkStream65599",
                       [] {
                           auto props = std::make_unique<FlashFieldArrayNamedField>();
                           props->addString("fmsVer", std::string(300, 'v'));
                           return resultWith(65599, std::move(props), status("NetConnection.Connect.Success"));
                       },
                       {}},
        AnswerFormCase{"UndefinedInPlaceOfTheProperties",
                       [] {
                           return resultWith(3, std::make_unique<FlashFieldNull>(FlashField::Undefined),
                                             status("NetConnection.Connect.Success"));
                       },
                       {}},
        AnswerFormCase{"DateReferenceAndLongStringProperties",
                       [] {
                           auto props = std::make_unique<FlashFieldArrayNamedField>();
                           props->append(property("started", std::make_unique<FlashFieldDate>(1.6e12)));
                           props->append(property("fmsVer", std::make_unique<FlashFieldLongString>(
                                                                FlashField::LongString, "FMS/3,5,7,7009")));
                           props->append(property("again", std::make_unique<FlashFieldReference>(0)));
                           props->append(property("policy", std::make_unique<FlashFieldLongString>(
                                                                FlashField::XmlDocument, "<cross-domain-policy/>")));
                           return resultWith(3, std::move(props), status("NetConnection.Connect.Success"));
                       },
                       {}},
        AnswerFormCase{"InformationAsATypedObjectWithALongStringCode",
                       [] {
                           auto info = std::make_unique<FlashFieldTypedObject>("flex.messaging.messages.Status");
                           info->addString("level", "status");
                           info->append(property("code", std::make_unique<FlashFieldLongString>(
                                                             FlashField::LongString, "NetConnection.Connect.Success")));
                           return resultWith(3, std::make_unique<FlashFieldNull>(), std::move(info));
                       },
                       [] {
                           auto m = command(5, "onStatus", 0);
                           m->values.append(std::make_unique<FlashFieldNull>(FlashField::Undefined));
                           auto info = std::make_unique<FlashFieldTypedObject>("Status");
                           info->append(property("code", std::make_unique<FlashFieldLongString>(
                                                             FlashField::LongString, "NetStream.Publish.Start")));
                           m->values.append(std::move(info));
                           return encode(*m);
                       }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// What the client sends of its own window: the first Window Acknowledgement Size message it wrote.
uint32_t windowSent(std::vector<std::unique_ptr<RtmpPacketObject>>& ms, size_t* at = nullptr)
{
    for (size_t i = 0; i < ms.size(); ++i)
        if (ms[i]->kind == RtmpPacketObject::KindWindowSize) {
            if (at)
                *at = i;
            return static_cast<RtmpPacketObjectAcknowledgementWindowSize&>(*ms[i]).windowSize;
        }
    return 0;
}

Bytes acknowledgement(uint32_t sequenceNumber)
{
    RtmpPacketObjectAcknowledgement ack;
    ack.chunkStreamId = 2;
    ack.sequenceNumber = sequenceNumber;
    ack.length = 4;
    return encode(ack);
}

} // namespace

class OwnWindow : public RtmpStreamTest {
protected:
    static constexpr uint32_t kWindow = 100000;
    void SetUp() override
    {
        RtmpStreamTest::SetUp();
        stream.setAcknowledgementWindow(kWindow);
    }
    // Sends and flushes one video message of n bytes.
    void sendVideo(int n, int64_t time = 0)
    {
        RtmpPacketObjectVideo video;
        video.chunkStreamId = 6;
        video.allocateBody(n);
        std::fill(video.body(), video.body() + n, 0x17);
        video.length = n;
        video.absoluteTime = time;
        ASSERT_TRUE(stream.RtmpSendObject(video));
        ASSERT_TRUE(stream.flushOutput());
    }
};

TEST_F(OwnWindow, IsSentRightAfterTheHandshakeBeforeConnectAndAnswersTheServersOwn)
{
    ASSERT_TRUE(handshake());
    proto->serve(concat({windowSize(5000000), connectResult()}));
    ASSERT_TRUE(connect());
    auto ms = clientMessages();
    size_t at = 0;
    EXPECT_EQ(windowSent(ms, &at), kWindow);
    ASSERT_GE(ms.size(), 2u);
    EXPECT_EQ(ms[0]->kind, RtmpPacketObject::KindChunkSize);
    EXPECT_EQ(at, 1u) << "our window goes out before the connect command";
    // The server's 5 MB is answered with ours, never echoed: an echo would set its window.
    for (auto& m : ms) {
        if (m->kind == RtmpPacketObject::KindWindowSize) {
            EXPECT_EQ(static_cast<RtmpPacketObjectAcknowledgementWindowSize&>(*m).windowSize, kWindow);
        }
    }
}

TEST_F(OwnWindow, WhatTheIngestAcknowledgedIsWhatItHasNotWhatLeftTheQueue)
{
    toPublishing();
    // Nothing acknowledged yet: what left the system's queue is all there is to go by.
    sendVideo(30000);
    EXPECT_EQ(stream.bytesReceivedByIngest(), proto->bytesFlushed());
    EXPECT_EQ(stream.ingestAcknowledges(), RtmpStream::IngestAcknowledges::NotYet);

    // The ingest acknowledges its first window; a relay took everything sent since at once.
    proto->serve(acknowledgement(kWindow));
    sendVideo(20000);
    ASSERT_EQ(stream.ingestAcknowledges(), RtmpStream::IngestAcknowledges::Yes);
    for (int i = 0; i < 20; ++i)
        sendVideo(30000, 100 * i);
    ASSERT_GT(proto->bytesFlushed(), 5 * int64_t(kWindow));
    // The ingest has what it acknowledged and at most a window more, however far the queue got
    // (its sequence numbers count from the end of the handshake).
    EXPECT_EQ(stream.bytesReceivedByIngest(), RtmpStream::kHandshakeBytes + 2 * int64_t(kWindow));
    proto->serve(acknowledgement(2 * kWindow));
    sendVideo(10);
    EXPECT_EQ(stream.bytesReceivedByIngest(), RtmpStream::kHandshakeBytes + 3 * int64_t(kWindow));
    // Never more than left the queue: most of what was flushed still waits there.
    proto->unconfirmedShare = 0.9;
    const int64_t leftQueue = proto->bytesFlushed() - proto->bytesUnconfirmed();
    ASSERT_LT(leftQueue, 3 * int64_t(kWindow));
    EXPECT_EQ(stream.bytesReceivedByIngest(), leftQueue);
    EXPECT_FALSE(proto->failed());
}

// nginx's sequence numbers count what came after the handshake. With its window acknowledged and
// less than another window since, in its count, it owes no Acknowledgement: all that left the
// queue is taken as received, and the link stays up however long the next one takes. Counted
// from the connection's first byte, it would seem to owe one a handshake's bytes early: the
// writer would wait for it holding back the bytes that make it due, and the link would fail.
TEST_F(OwnWindow, AnIngestCountsWhatCameAfterTheHandshake)
{
    toPublishing();
    proto->serve(acknowledgement(kWindow));
    sendVideo(10);
    ASSERT_EQ(stream.ingestAcknowledges(), RtmpStream::IngestAcknowledges::Yes);
    const int64_t nextOwedAt = RtmpStream::kHandshakeBytes + 2 * int64_t(kWindow); // in our count
    while (proto->bytesFlushed() < nextOwedAt - 1000)
        sendVideo(500);
    ASSERT_GT(proto->bytesFlushed(), 2 * int64_t(kWindow));
    ASSERT_LT(proto->bytesFlushed(), nextOwedAt);
    EXPECT_EQ(stream.bytesReceivedByIngest(), proto->bytesFlushed());
    for (int i = 0; i < 10; ++i) {
        proto->clock += 1000;
        ASSERT_TRUE(stream.readControl());
    }
    EXPECT_FALSE(proto->failed()) << "an Acknowledgement not yet owed was taken as overdue";
    // Once it has its next window, it owes one, and the time-out after that fails the link.
    while (proto->bytesFlushed() < nextOwedAt + 1000)
        sendVideo(500);
    for (int i = 0; i < 10 && !proto->failed(); ++i) {
        proto->clock += 1000;
        stream.readControl();
    }
    EXPECT_TRUE(proto->failed());
}

TEST_F(OwnWindow, SequenceNumbersThatWrapKeepCounting)
{
    toPublishing();
    proto->serve(acknowledgement(0xFFFF0000u));
    sendVideo(10);
    proto->serve(acknowledgement(0x00010000u)); // 0x20000 bytes later, past 2^32
    sendVideo(10);
    // The total acknowledged is past 2^32, beyond what was flushed here: capped by the queue.
    EXPECT_EQ(stream.bytesReceivedByIngest(), proto->bytesFlushed());
    EXPECT_FALSE(proto->failed());
}

TEST_F(OwnWindow, AnIngestThatNeverAcknowledgesIsJudgedByTheQueueAndKeptUp)
{
    // No window of its own announced, no Acknowledgement ever: after kSilentWindows of ours it
    // counts as one that never acknowledges, and the link is not failed for it.
    toPublishing();
    for (int i = 0; i < 40; ++i) {
        sendVideo(30000, 100 * i);
        proto->clock += 500;
    }
    ASSERT_GT(proto->bytesFlushed(), int64_t(RtmpStream::kSilentWindows + 1) * kWindow);
    EXPECT_EQ(stream.ingestAcknowledges(), RtmpStream::IngestAcknowledges::Never);
    EXPECT_EQ(stream.bytesReceivedByIngest(), proto->bytesFlushed());
    EXPECT_FALSE(proto->failed());
    const auto lines = capture.infoTexts();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind("RtmpStream: the ingest acknowledged nothing of ", 0) == 0;
    }));
}

TEST_F(OwnWindow, AnIngestThatStopsAcknowledgingWhileBytesLeaveFailsTheLinkAfterTheTimeOut)
{
    toPublishing();
    proto->serve(acknowledgement(kWindow));
    sendVideo(10);
    double failedAt = -1.0;
    const double start = proto->clock;
    for (int i = 0; i < 100 && failedAt < 0.0; ++i) {
        RtmpPacketObjectVideo video;
        video.chunkStreamId = 6;
        video.allocateBody(20000);
        video.length = 20000;
        video.absoluteTime = 100 * i;
        if (!stream.RtmpSendObject(video) || !stream.flushOutput())
            failedAt = proto->clock - start;
        proto->clock += 100;
    }
    // A window past the last Acknowledgement has left by 1 s, then the transport's time-out.
    ASSERT_GE(failedAt, 1000.0 + 2000.0);
    EXPECT_LE(failedAt, 1000.0 + 2000.0 + 200.0);
    EXPECT_TRUE(proto->failed());
}

// A slow link behind a relay that holds more than a window: the Acknowledgements come a window
// apart, further apart than the transport's time-out, and the link is slow, not lost; when they
// stop, it fails within three of their intervals.
TEST_F(OwnWindow, AcknowledgementsSlowerThanTheTimeOutKeepTheLinkUntilTheyStop)
{
    toPublishing();
    proto->serve(acknowledgement(kWindow));
    sendVideo(10);
    // Two windows left at once (the relay takes them), then a window acknowledged 1.8 s later
    // (within the time-out) and one every 2.5 s after it (the link slower still), for 7 s.
    sendVideo(2 * kWindow);
    const double start = proto->clock;
    int64_t acknowledged = kWindow;
    double lastAck = start, failedAt = -1.0;
    for (int i = 0; i < 200 && failedAt < 0.0; ++i) {
        proto->clock += 100;
        const double period = acknowledged == kWindow ? 1800.0 : 2500.0;
        if (proto->clock - start <= 7000.0 && proto->clock - lastAck >= period) {
            acknowledged += kWindow;
            proto->serve(acknowledgement(static_cast<uint32_t>(acknowledged)));
            lastAck = proto->clock;
        }
        RtmpPacketObjectVideo video; // the show goes on filling the relay
        video.chunkStreamId = 6;
        video.allocateBody(kWindow / 20);
        video.length = kWindow / 20;
        video.absoluteTime = 100 * i;
        if (!stream.RtmpSendObject(video) || !stream.flushOutput())
            failedAt = proto->clock;
    }
    ASSERT_GE(failedAt, 0.0) << "the link that stopped acknowledging never failed";
    EXPECT_GE(lastAck - start, 1800.0 + 2 * 2500.0 - 100.0) << "the Acknowledgements stopped early";
    // Failed only after they stopped, within three of their last interval (and a window's time).
    EXPECT_GE(failedAt - lastAck, 3 * 2500.0 - 200.0);
    EXPECT_LE(failedAt - lastAck, 3 * 2500.0 + 2500.0);
}

TEST_F(OwnWindow, ANewWindowIsSentAndJudgedByTheWiderUntilTheNextAcknowledgement)
{
    toPublishing();
    proto->serve(acknowledgement(kWindow));
    sendVideo(10);
    ASSERT_TRUE(stream.changeAcknowledgementWindow(kWindow / 4));
    auto ms = clientMessages();
    ASSERT_FALSE(ms.empty());
    ASSERT_EQ(ms.back()->kind, RtmpPacketObject::KindWindowSize);
    EXPECT_EQ(static_cast<RtmpPacketObjectAcknowledgementWindowSize&>(*ms.back()).windowSize, kWindow / 4);
    EXPECT_FALSE(stream.changeAcknowledgementWindow(kWindow / 4)) << "the same window is not sent again";
    for (int i = 0; i < 10; ++i)
        sendVideo(30000, 100 * i);
    // Still owed under the old window: the ingest has at most a whole old window more.
    EXPECT_EQ(stream.bytesReceivedByIngest(), RtmpStream::kHandshakeBytes + 2 * int64_t(kWindow));
    proto->serve(acknowledgement(kWindow + kWindow / 4));
    sendVideo(10);
    EXPECT_EQ(stream.bytesReceivedByIngest(), RtmpStream::kHandshakeBytes + int64_t(kWindow) + kWindow / 2);
    EXPECT_FALSE(proto->failed());
}
