#pragma once

class QString;

// The user data folder: $XDG_DATA_HOME/Strevix/, or ~/.local/share/Strevix/ when XDG_DATA_HOME
// is unset, empty or not absolute. Uses "/" separators and always ends in "/". It holds the
// settings files, the encoder configuration files, the logs and the other files of the user.
// The folder is not created here.
QString buildUserDataFolder();
// The same text, read anew each call so that tests can point XDG_DATA_HOME elsewhere.
QString getUserDataFolder();
