#include "pipeline/TestCommander.h"

#include "core/CommandHandlers.h"
#include "core/Commands.h"
#include "core/Log.h"
#include "core/Packet.h"

#include <QString>

namespace {

// The register's slot of a controller type, -1 for None or a number outside the family.
int slotOf(UiController type)
{
    switch (type) {
    case UiController::MainWindow: return 0;
    case UiController::Preferences: return 1;
    case UiController::ControlBar: return 2;
    case UiController::None: break;
    }
    return -1;
}

} // namespace

struct TestCommander::Handled : CommandList<Traced<TestCmd>> {};

TestCommander::TestCommander(CommandTarget* parent) : CommandTarget(parent, "TestkCommander", false)
{
    handleCommands<Handled>(this, [](auto& self, auto& c) { return self.on(c); });
    setKind(kKind);
}

void TestCommander::on(const TestCmd& registration)
{
    if (const int slot = slotOf(registration.type); slot >= 0)
        m_controllers[slot] = registration.controller;
    else
        log(QString("TestCommander: unknown controller type %1, not registered")
                .arg(static_cast<int>(registration.type)));
}

void TestCommander::ReceivePacket(Packet* packet, int)
{
    delete packet;
}

CommandTarget* TestCommander::controller(UiController type) const
{
    const int slot = slotOf(type);
    return slot >= 0 ? m_controllers[slot] : nullptr;
}
