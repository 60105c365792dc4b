#include "ui/services/UpdateCommander.h"

#include "core/Packet.h"

UpdateCommander::UpdateCommander(CommandTarget* parent) : CommandTarget(parent, "UpdateCommander", false) {}

void UpdateCommander::ReceivePacket(Packet* packet, int)
{
    delete packet;
}
