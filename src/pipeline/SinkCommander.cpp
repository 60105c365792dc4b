#include "pipeline/SinkCommander.h"

#include "core/CommandPacket.h"
#include "core/DebugLog.h"
#include "pipeline/StageMarkers.h"

SinkCommander::SinkCommander(CommandTarget* parent, const std::string& name) : CommandTarget(parent, name, false)
{
    setKind(kKind);
}

void SinkCommander::ReceivePacket(Packet* packet, int)
{
    if (!isStarted())
        logf1("%s::ReceivePacket: INVALID call (Start - Stop - Processing ERROR)", "SinkCommander");
    ++m_packets;
    delete packet;
}

void SinkCommander::ReceiveCommandPacket(CommandPacket* packet, int)
{
    handleStageMarker(*this, packet, false);
    delete packet;
}
