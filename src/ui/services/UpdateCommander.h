#pragma once
// The update check's place in the commander tree.
#include "core/CommandTarget.h"

class UpdateCommander : public CommandTarget {
public:
    explicit UpdateCommander(CommandTarget* parent);
    void ReceivePacket(Packet* packet, int inPin) override;
};
