#pragma once
// The end of a profile's output chain: every packet and marker that reaches it is deleted.
#include "core/CommandTarget.h"

class SinkCommander : public CommandTarget {
public:
    static constexpr CommanderKind kKind = CommanderKind::Sink;
    SinkCommander(CommandTarget* parent, const std::string& name);
    void ReceivePacket(Packet* packet, int inPin) override;
    void ReceiveCommandPacket(CommandPacket* packet, int inPin) override;

    // Packets deleted since construction (tests and statistics).
    long long packetsSeen() const { return m_packets; }

private:
    long long m_packets = 0;
};
