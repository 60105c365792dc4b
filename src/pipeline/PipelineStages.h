#pragma once
// The top-level stages of the live graph in their simplest form: each carries the stream
// markers and media from its input pins to the output pins the graph expects.
#include "core/CommandTarget.h"

#include <map>

class RelayStage : public CommandTarget {
public:
    // routes: input pin -> output pin; what arrives on any other pin is deleted.
    RelayStage(CommandTarget* parent, std::string name, bool threaded, CommanderKind kind, std::map<int, int> routes);
    void ReceivePacket(Packet* packet, int inPin) override;
    void ReceiveCommandPacket(CommandPacket* packet, int inPin) override;

protected:
    // Called after a Start or Stop marker was passed on.
    virtual void markerPassed(int kind);

private:
    std::map<int, int> m_routes;
};
