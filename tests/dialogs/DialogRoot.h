#pragma once
// The root as a dialog controller asks it, played by the test: GetMainWindowCmd is answered with
// a given widget and each MessageBoxCmd with the next queued answer (MessageBoxAnswer::None when
// the queue is empty), and the boxes asked are kept.
#include "tests/core/support/CommandRootFake.h"

#include "core/Commands.h"

#include <QString>

#include <deque>
#include <functional>
#include <vector>

class QWidget;

class DialogRoot : public CommandRootFake {
public:
    struct Box {
        QString title;
        QString text;
        MessageBoxKind kind = MessageBoxKind::CancelTryAgainContinue;
    };

    DialogRoot()
    {
        answer<GetMainWindowCmd>([this](GetMainWindowCmd& command) { command.mainWindow = mainWindow; });
        answer<MessageBoxCmd>([this](MessageBoxCmd& box) {
            boxes.push_back({box.title, box.text, box.kind});
            if (onBox)
                onBox();
            box.result = answers.empty() ? MessageBoxAnswer::None : answers.front();
            if (!answers.empty())
                answers.pop_front();
        });
    }

    QWidget* mainWindow = nullptr;
    std::deque<MessageBoxAnswer> answers;
    std::vector<Box> boxes;
    std::function<void()> onBox; // runs while a box is asked, before it is answered
};
