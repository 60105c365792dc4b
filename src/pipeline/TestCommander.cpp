#include "pipeline/TestCommander.h"

#include "core/Commands.h"
#include "core/Log.h"
#include "core/Packet.h"

#include <QString>

TestCommander::TestCommander(CommandTarget* parent) : CommandTarget(parent, "TestkCommander", false)
{
    setKind(kKind);
}

void TestCommander::execCommand(Command* command)
{
    if (command->id() != TestCmd::kId)
        return;
    traceCommand(command, true);
    auto* registration = static_cast<TestCmd*>(command);
    if (registration->type >= MainWindowController && registration->type <= ControlBarController)
        m_controllers[registration->type - 1] = registration->controller;
    else
        log(QString("TestCommander: unknown controller type %1, not registered").arg(registration->type));
    traceCommand(command, false);
}

void TestCommander::ReceivePacket(Packet* packet, int)
{
    delete packet;
}

CommandTarget* TestCommander::controller(int type) const
{
    return type >= MainWindowController && type <= ControlBarController ? m_controllers[type - 1] : nullptr;
}
