#include "publish/h264/H264vSoftsDecoderCommander.h"

#include "publish/h264/H264vSoftsDecoder.h"

#include "core/CommandPacket.h"
#include "core/CommandHandlers.h"
#include "core/Commands.h"
#include "core/DebugLog.h"
#include "core/Log.h"
#include "core/VideoFrame.h"
#include "core/text/TextHelpers.h"

#include <vector>

struct H264vSoftsDecoderCommander::Sets {
    struct Entry {
        int profileIndex;
        std::vector<uint8_t> sps, pps;
    };
    std::vector<Entry> entries;
};

struct H264vSoftsDecoderCommander::Handled : CommandList<SendSpsPpsCmd> {};

H264vSoftsDecoderCommander::H264vSoftsDecoderCommander(CommandTarget* parent, const std::string& name)
    : CommandTarget(parent, name, false), m_sets(new Sets)
{
    handleCommands<Handled>(this, [](auto& self, auto& c) { return self.on(c); });
}

H264vSoftsDecoderCommander::~H264vSoftsDecoderCommander()
{
    delete m_decoder;
    delete m_sets;
}

void H264vSoftsDecoderCommander::initialize() { CommandTarget::initialize(); }

void H264vSoftsDecoderCommander::on(const SendSpsPpsCmd& c)
{
    if (!c.sps || !c.pps || c.spsLength <= 0 || c.ppsLength <= 0)
        return;
    MutexLocker lock(m_mutex);
    Sets::Entry* entry = nullptr;
    for (Sets::Entry& e : m_sets->entries)
        if (e.profileIndex == c.profileIndex)
            entry = &e;
    if (!entry) {
        m_sets->entries.push_back({c.profileIndex, {}, {}});
        entry = &m_sets->entries.back();
    }
    entry->sps.assign(c.sps, c.sps + c.spsLength);
    entry->pps.assign(c.pps, c.pps + c.ppsLength);
    if (m_decoder)
        m_decoder->setParameterSets(c.profileIndex, c.sps, c.spsLength, c.pps, c.ppsLength);
}

void H264vSoftsDecoderCommander::ReceivePacket(Packet* packet, int inPin)
{
    if (!packet)
        return;
    if (inPin == CodedIn && packet->type == Packet::Video && packet->length > 0) {
        MutexLocker lock(m_mutex);
        if (m_decoder)
            m_decoder->Decode(static_cast<VideoFrame*>(packet), this);
    }
    sendPacket(packet, CodedOut);
}

void H264vSoftsDecoderCommander::ReceiveCommandPacket(CommandPacket* packet, int)
{
    const int count = startCount();
    if (packet->kind == CommandPacket::Start) {
        logf2("%s:: Start Packet (%d)", name(), count);
        if (count == 1)
            OnStartCommandPacket(packet);
    } else if (packet->kind == CommandPacket::Stop) {
        logf2("%s:: Stop Packet (%d)", name(), count);
        if (count == 0)
            OnStopCommandPacket();
    }
    sendPacket(new CommandPacket(packet), DecodedOut);
    sendPacket(packet, CodedOut);
}

void H264vSoftsDecoderCommander::OnStartCommandPacket(CommandPacket* packet)
{
    CommandTarget::OnStartCommandPacket(packet);
    CommandTarget::post(
        new ShowStartingProgressCmd(studioText(QT_TRANSLATE_NOOP("GlobalCommander", "Starting H264VSofts Encoder"))));
    MutexLocker lock(m_mutex);
    delete m_decoder;
    m_decoder = new H264vSoftsDecoder;
    if (!m_decoder->Initialize()) {
        CommandTarget::post(new BroadcastErrorNotifyCmd(BroadcastError::H264Init));
        return;
    }
    for (const Sets::Entry& e : m_sets->entries)
        m_decoder->setParameterSets(e.profileIndex, e.sps.data(), static_cast<int>(e.sps.size()), e.pps.data(),
                                    static_cast<int>(e.pps.size()));
}

void H264vSoftsDecoderCommander::OnStopCommandPacket()
{
    CommandTarget::OnStopCommandPacket();
    log("H264vSoftsDecoderCommander::OnStopCommandPacket() enter");
    CommandTarget::post(
        new ShowStoppingProgressCmd(studioText(QT_TRANSLATE_NOOP("GlobalCommander", "Stopping H264VSofts Encoder"))));
    {
        MutexLocker lock(m_mutex);
        delete m_decoder; // its destructor destroys it
        m_decoder = nullptr;
    }
    log("H264vSoftsDecoderCommander::OnStopCommandPacket() leave");
}
