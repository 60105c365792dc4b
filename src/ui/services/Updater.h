#pragma once
// The update check: fetches the service's manifest, tells the user about a forced or a
// suggested update through UpdateBoxCmd, downloads the accepted installer with its detached
// signature into the private download folder, starts it only when the signature verifies
// against the pinned certificate, and ends the program.
//
// Failures are logged and told to the user in message boxes; a failed forced update ends the
// program, a failed suggested one brings the main window back. Nothing raises. GUI thread only.
#include "core/QuestionCodes.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <string>

class CommandTarget;
class FileDownloader;
class QNetworkAccessManager;
class QNetworkReply;
namespace settings {
class SettingsBase;
}

// The failures of an installer download, as their texts number them.
enum InstallerFailure : int {
    InstallerStartFailed = 2,
    InstallerNetworkError = 4,
    InstallerIncomplete = 5,
    InstallerUpdateFailed = 6,
};

// True when the dotted version is newer than the other: part by part from the left, each part
// its leading decimal number (0 without one), a missing part counting as 0.
bool isNewerVersion(const std::string& version, const std::string& than);

class Updater : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kManifestName = "strevix_updates.xml";
    static constexpr const char* kManifestPath = "/mds/strevix_updates.xml";
    static constexpr const char* kInstallerName = "StrevixUpdateInstaller";

    // What the updater works with; empty members take the program's own.
    struct Seams {
        CommandTarget* commandRoot = nullptr;           // UpdateBoxCmd, progress and windows go here
        std::shared_ptr<settings::SettingsBase> global; // SkipUpdate, update_host, update_certificate
        QString userDataFolder;                         // where the manifest is saved
        std::function<void(int)> terminate;             // ends the process at once (a declined forced update)
        std::function<void()> quit;                     // leaves the event loop (the installer runs)
        // Checks and starts the installer; the default is startSignedInstaller.
        std::function<bool(const std::string& installer, const std::string& signature,
                           const std::string& certificate, std::string& detail)>
            startInstaller;
    };

    explicit Updater(Seams seams, QObject* parent = nullptr);
    ~Updater() override;

    void set_version(const QString& version);
    void check_update();
    void startInstallerDownload();

    // The manifest's address: "http://", the update host and the manifest path.
    QString manifestUrl() const;
    bool boxOpen() const { return m_boxOpen; }
    bool downloading() const { return m_downloading; }
    // How many manifest replies have been handled so far.
    int manifestRepliesHandled() const { return m_repliesHandled; }

private slots:
    void replyFinished(QNetworkReply* reply);

private:
    void readManifest(const QByteArray& body);
    UpdateBoxAnswer askUser(const QString& message, UpdateBoxKind kind);
    void installerDownloaded();
    void signatureDownloaded();
    void failInstaller(int code);
    // Whether a downloaded installer could be verified: a pinned certificate that can be read.
    bool updatesVerifiable() const;
    // Tells the user once per run that an update is out but none can be offered.
    void tellUnverifiable();

    Seams m_seams;
    QNetworkAccessManager* m_manager;
    FileDownloader* m_installer;
    FileDownloader* m_signature;
    QString m_version;
    QString m_installerUrl;
    bool m_offered = false;        // a suggested update was considered (once per run)
    bool m_exitOnFailure = false;  // the download is a forced update's
    bool m_boxOpen = false;        // an update box is being shown
    bool m_downloading = false;    // an installer download is under way
    bool m_unverifiableTold = false; // the user was told that updates cannot be verified
    int m_repliesHandled = 0;
};
