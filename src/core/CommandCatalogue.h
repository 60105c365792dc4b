#pragma once

#include "core/Command.h"

#include <span>

// One row of the command catalogue: the fixed id, the class name, whether the class belongs on
// the GUI thread and who answers it.
struct CommandInfo {
    int id;
    const char* name;
    bool gui;
    Answerers answerers;
};

// All command classes in id order.
std::span<const CommandInfo> commandCatalogue();

// The row of an id, or null when no class has it.
const CommandInfo* findCommandInfo(int id);
