#pragma once
// The first child of the root: a register of three user-interface controllers, which announce
// themselves with TestCmd when they initialise. It takes no packets and passes no command on.
#include "core/CommandTarget.h"
#include "core/HubWindow.h"

class TestCmd;

class TestCommander : public CommandTarget {
public:
    static constexpr CommanderKind kKind = CommanderKind::Test;
    explicit TestCommander(CommandTarget* parent);

    struct Handled;
    void on(const TestCmd& registration);

    void ReceivePacket(Packet* packet, int inPin) override;

    // The registered controller of a type; null when none registered or the type is unknown.
    CommandTarget* controller(UiController type) const;

private:
    CommandTarget* m_controllers[3] = {}; // not owned
};
