#include "ui/shell/UICommander.h"

#include "core/Commands.h"
#include "core/Log.h"
#include "core/Packet.h"
#include "ui/shell/MessageBoxPresenter.h"

#include <QCoreApplication>

UICommander::UICommander(CommandTarget* parent) : CommandTarget(parent, "UICommander", false) {}

void UICommander::execCommand(Command* command)
{
    switch (command->id()) {
    case MessageBoxCmd::kId: {
        auto* box = static_cast<MessageBoxCmd*>(command);
        box->result = MessageBoxPresenter::current().present(box->title, box->text, box->kind);
        if (box->exitAfter)
            QCoreApplication::exit(0);
        break;
    }
    case QuitCmd::kId:
        QCoreApplication::exit(0);
        break;
    default:
        break;
    }
    CommandTarget::execCommand(command);
}

void UICommander::ReceivePacket(Packet* packet, int)
{
    delete packet;
}
