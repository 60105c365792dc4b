#pragma once
// The log archive for support: everything the program keeps in its user data folder (logs,
// settings, the system report, the agent's logs) packed into "StrevixLogs.zip" on the desktop.
// Programs and packages (names holding ".exe" or ".pkg") stay out at any depth, and so do
// links and special files: only regular files of the folder itself are read, so nothing from
// elsewhere (a keyring, a key) can be drawn in. The password lives in the keyring, which is
// left alone. The old archive is replaced whole: the new one is written beside it and renamed
// over it.
//
// Failures are a false result (nothing is shown); files that cannot be read are left out.
#include <QString>

// The zip writer: one archive handle, closed by the destructor.
class CZLib {
public:
    CZLib() = default;
    virtual ~CZLib();
    CZLib(const CZLib&) = delete;
    CZLib& operator=(const CZLib&) = delete;

    // append 0 makes a new archive; true when it is open.
    bool open(const QString& path, int append);
    void close();
    // Adds the file as prefix + its name, deflated at level 9; true when it went in whole.
    bool addFile(const QString& path, const QString& prefix);
    // Adds every file under the folder (ending in "/"); true when at least one went in.
    bool addFolder(const QString& folder, const QString& prefix);

private:
    void* m_zip = nullptr;
};

namespace SaveLogs {

inline constexpr const char* kArchiveName = "StrevixLogs.zip";

// Packs the user data folder into the desktop's archive; true when at least one file went in.
bool SaveAllLogs();
// The same with the two folders given (each ending in "/" or not).
bool SaveAllLogs(const QString& desktopFolder, const QString& userDataFolder);

} // namespace SaveLogs
