#include "pipeline/PipelineStages.h"

#include "core/CommandPacket.h"
#include "core/Commands.h"
#include "core/Packet.h"

RelayStage::RelayStage(CommandTarget* parent, std::string name, bool threaded, CommanderKind kind, std::map<int, int> routes)
    : CommandTarget(parent, std::move(name), threaded), m_routes(std::move(routes))
{
    setKind(kind);
}

void RelayStage::ReceivePacket(Packet* packet, int inPin)
{
    const auto route = m_routes.find(inPin);
    if (route == m_routes.end())
        delete packet;
    else
        sendPacket(packet, route->second);
}

void RelayStage::ReceiveCommandPacket(CommandPacket* packet, int inPin)
{
    const int kind = packet->kind;
    const int count = startCount();
    if (kind == CommandPacket::Start && count == 1)
        OnStartCommandPacket(packet);
    else if (kind == CommandPacket::Stop && count == 0)
        OnStopCommandPacket();
    const auto route = m_routes.find(inPin);
    if (route == m_routes.end())
        delete packet;
    else
        sendPacket(packet, route->second);
    if (kind == CommandPacket::Start || kind == CommandPacket::Stop)
        markerPassed(kind);
}

void RelayStage::markerPassed(int) {}
