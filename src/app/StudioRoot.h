#pragma once
// The studio's root commander as the program makes it: the studio's own parts, the environment
// its stages need, the capture manager, the links inside the tree and the shipped default files.
#include <QString>

class GlobalCommander;

// Creates the process's root in the user data folder and copies the default files from the
// program folder (reloading the settings when they were replaced). The tree is built but not
// initialized: the caller starts its threads with initialize().
GlobalCommander* createStudioRoot(const QString& programFolder, const QString& userDataFolder);
