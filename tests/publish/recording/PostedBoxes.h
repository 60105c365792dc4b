#pragma once
// Keeps the texts and titles of the message boxes posted to the GUI thread while it lives; other posted
// commands are dropped.
#include "core/CommandTarget.h"
#include "core/Commands.h"

#include <string>
#include <vector>

struct PostedBoxes {
    PostedBoxes()
    {
        CommandTarget::setPoster([this](Command* c) {
            if (c->id() == MessageBoxCmd::kId) {
                boxes.push_back(static_cast<MessageBoxCmd*>(c)->text.toStdString());
                titles.push_back(static_cast<MessageBoxCmd*>(c)->title.toStdString());
            }
            delete c;
        });
    }
    ~PostedBoxes() { CommandTarget::setPoster(nullptr); }
    std::vector<std::string> boxes;
    std::vector<std::string> titles;
};
