#pragma once
// The part of the commander tree a dialog controller talks to, played by the test: it answers
// GetMainWindowCmd with a given widget and each MessageBoxCmd with the next queued answer
// (MessageBoxAnswer::None when the queue is empty), and keeps what it was asked.
#include "core/CommandTarget.h"
#include "core/Commands.h"
#include "core/Packet.h"

#include <QString>
#include <QWidget>

#include <deque>
#include <functional>
#include <vector>

class CommandRootFake : public CommandTarget {
public:
    struct Box {
        QString title;
        QString text;
        MessageBoxKind kind = MessageBoxKind::CancelTryAgainContinue;
    };

    CommandRootFake() : CommandTarget(nullptr, "CommandRootFake", false) {}

    void execCommand(Command* command) override
    {
        ids.push_back(command->id());
        if (command->id() == GetMainWindowCmd::kId) {
            static_cast<GetMainWindowCmd*>(command)->mainWindow = mainWindow;
        } else if (command->id() == MessageBoxCmd::kId) {
            auto* box = static_cast<MessageBoxCmd*>(command);
            boxes.push_back({box->title, box->text, box->kind});
            if (onBox)
                onBox();
            box->result = answers.empty() ? MessageBoxAnswer::None : answers.front();
            if (!answers.empty())
                answers.pop_front();
        }
    }
    void ReceivePacket(Packet* packet, int) override { delete packet; }

    QWidget* mainWindow = nullptr;
    std::deque<MessageBoxAnswer> answers;
    std::vector<Box> boxes;
    std::vector<int> ids;
    std::function<void()> onBox; // runs while a box is asked, before it is answered
};
