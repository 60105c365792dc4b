#pragma once

// A commander tree around one codec stage: a root that records the commands executed through
// it (copying the buffers they carry, which live only while the command runs) and a sink that
// keeps what the stage sends; PostedCommands (tests/core/support/CommandRootFake.h) keeps what
// the stage posts.

#include "core/CommandPacket.h"
#include "core/Commands.h"
#include "core/Packet.h"
#include "core/VideoFrame.h"

#include "tests/core/support/CollectingSink.h"
#include "tests/core/support/CommandRootFake.h"
#include "tests/platform/codeckit/SyntheticMedia.h"

#include <cstring>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace harness {

struct Announcement {
    int id = 0;
    std::vector<uint8_t> first;  // SPS, avcC or AudioSpecificConfig
    std::vector<uint8_t> second; // PPS
    int profileIndex = 0;
    bool main = false;
    int value = 0;               // bitrate notices
};

class RecordingRoot : public CommandRootFake {
public:
    void execCommand(Command* command) override
    {
        Announcement a;
        a.id = command->id();
        if (auto* c = dynamic_cast<SendSpsPpsCmd*>(command)) {
            a.first.assign(c->sps, c->sps + c->spsLength);
            a.second.assign(c->pps, c->pps + c->ppsLength);
            a.profileIndex = c->profileIndex;
            a.main = c->main;
            timeline.push_back("sps:" + std::to_string(c->profileIndex));
        } else if (auto* c = dynamic_cast<InitRTMPWriterCmd*>(command)) {
            copyFields(*c, a);
            timeline.push_back("avcc:" + std::to_string(a.profileIndex));
        } else if (auto* c = dynamic_cast<SendAudioConfigCmd*>(command)) {
            copyFields(*c, a);
            timeline.push_back("asc");
        } else if (auto* c = dynamic_cast<NotifyVideoBitrateCmd*>(command)) {
            a.value = c->bitrate;
        } else if (auto* c = dynamic_cast<NotifyAudioBitrateCmd*>(command)) {
            a.value = c->bitrate;
        }
        executed.push_back(std::move(a));
        CommandRootFake::execCommand(command);
    }

    std::vector<Announcement> executed;
    std::vector<std::string> timeline;

private:
    static void copyFields(const InitRTMPWriterCmdPayload& p, Announcement& a)
    {
        if (p.avcc)
            a.first.assign(p.avcc, p.avcc + p.avccLength);
        a.profileIndex = p.profileIndex;
        a.main = p.main;
    }
    static void copyFields(const SendAudioConfigCmdPayload& p, Announcement& a)
    {
        if (p.config)
            a.first.assign(p.config, p.config + p.configLength);
    }
};

// The collecting sink at the stage's outputs; it also notes each picture in the root's timeline.
class PacketSink : public CollectingSink {
public:
    explicit PacketSink(RecordingRoot* root) : CollectingSink(root), m_root(root) {}

    void ReceivePacket(Packet* packet, int inPin) override
    {
        if (m_root)
            m_root->timeline.push_back("pic:" + std::to_string(packet->profileIndex));
        CollectingSink::ReceivePacket(packet, inPin);
    }

private:
    RecordingRoot* m_root;
};

// A synthetic picture of the given size (odd sizes get chroma planes rounded up), stamped
// timeMs; cut leaves that many bytes off its end.
inline VideoFrame* yuvFrame(int w, int h, int index, double timeMs, int format = PixelYUV12, int cut = 0)
{
    std::vector<uint8_t> yuv;
    synthetic::yuvPicture(w, h, index, yuv);
    if (w % 2 || h % 2)
        yuv.resize(static_cast<size_t>(w) * h + 2 * static_cast<size_t>((w + 1) / 2) * ((h + 1) / 2), 128);
    auto* f = new VideoFrame(static_cast<int>(yuv.size()) - cut, index);
    std::memcpy(f->data, yuv.data(), static_cast<size_t>(f->length));
    f->pixelFormat = format;
    f->width = w;
    f->height = h;
    f->timeStamp = timeMs;
    return f;
}

inline CommandPacket* marker(int kind, int profileIndex)
{
    auto* p = new CommandPacket();
    p->kind = kind;
    p->profileIndex = profileIndex;
    return p;
}

} // namespace harness
