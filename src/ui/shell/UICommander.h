#pragma once
// The hub of the user interface in the commander tree: it answers the message-box commands
// and ends the event loop on QuitCmd. The windows it will own join it as they are built.
#include "core/CommandTarget.h"

class UICommander : public CommandTarget {
public:
    explicit UICommander(CommandTarget* parent);
    void execCommand(Command* command) override;
    void ReceivePacket(Packet* packet, int inPin) override;
};
