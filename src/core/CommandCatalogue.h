#pragma once

#include <span>

// One row of the command catalogue: the fixed id, the class name and whether the class
// belongs on the GUI thread.
struct CommandInfo {
    int id;
    const char* name;
    bool gui;
};

// All command classes in id order.
std::span<const CommandInfo> commandCatalogue();

// The row of an id, or null when no class has it.
const CommandInfo* findCommandInfo(int id);
