#pragma once
// The marker bookkeeping that the output stages share: logs a Start or Stop with the stage's
// name (and the start count when asked), runs the stage's start on the first Start and its
// stop on the last Stop.
class CommandPacket;
class CommandTarget;

void handleStageMarker(CommandTarget& stage, CommandPacket* packet, bool logCount);
