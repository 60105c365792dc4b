#include "pipeline/StageMarkers.h"

#include "core/CommandPacket.h"
#include "core/CommandTarget.h"
#include "core/DebugLog.h"

void handleStageMarker(CommandTarget& stage, CommandPacket* packet, bool logCount)
{
    const int count = stage.startCount();
    if (packet->kind == CommandPacket::Start) {
        if (logCount)
            logf2("%s:: Start Packet (%d)", stage.name(), count);
        else
            logf1("%s:: Start Packet", stage.name());
        if (count == 1)
            stage.OnStartCommandPacket(packet);
    } else if (packet->kind == CommandPacket::Stop) {
        if (logCount)
            logf2("%s:: Stop Packet (%d)", stage.name(), count);
        else
            logf1("%s:: Stop Packet", stage.name());
        if (count == 0)
            stage.OnStopCommandPacket();
    }
}
