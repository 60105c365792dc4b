#pragma once

class QString;

// The user data folder: $XDG_DATA_HOME/Strevix/, or ~/.local/share/Strevix/ when XDG_DATA_HOME
// is unset, empty or not absolute. Uses "/" separators and always ends in "/". It holds the
// settings files, the encoder configuration files, the logs and the other files of the user.
// The folder is not created here.
QString buildUserDataFolder();
// The same text, read anew each call so that tests can point XDG_DATA_HOME elsewhere.
QString getUserDataFolder();

// Whether a folder can hold the user's files, and when not, the step that failed with the
// system's error number of that step.
struct FolderCheck {
    enum class Step {
        Usable,
        Create,     // it, or a folder above it, could not be made
        NotAFolder, // something else than a folder is in its place
        Read,       // it cannot be listed
        Write,      // no file can be made and written in it
    };
    Step step = Step::Usable;
    int error = 0;
    // The folder (or, when it could not be made, the nearest one above it that exists) belongs to
    // another user.
    bool otherOwner = false;

    bool usable() const { return step == Step::Usable; }
};

// Makes the folder when it is missing (with the folders above it, 0700), then checks that it is
// a folder this process can list and write: a probe file is made in it (O_EXCL), written one
// byte and removed.
FolderCheck prepareUserFolder(const QString& folder);
