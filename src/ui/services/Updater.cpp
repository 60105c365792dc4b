#include "ui/services/Updater.h"

#include "core/CommandTarget.h"
#include "core/Commands.h"
#include "core/DebugLog.h"
#include "core/Log.h"
#include "core/settings/SettingsBase.h"
#include "ui/services/FileDownloader.h"
#include "ui/services/ServiceCommands.h"
#include "ui/services/SignedInstaller.h"

#include <QCoreApplication>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <pugixml.hpp>

#include <cstdlib>

namespace {

// The leading decimal number of a version part; 0 without one.
long partNumber(const std::string& part)
{
    size_t end = 0;
    while (end < part.size() && part[end] >= '0' && part[end] <= '9' && end < 9)
        ++end;
    return end == 0 ? 0 : std::strtol(part.substr(0, end).c_str(), nullptr, 10);
}

// The next dotted part of text, cut off it; a text with no part left gives "".
std::string nextPart(std::string& text)
{
    const size_t dot = text.find('.');
    std::string part = text.substr(0, dot);
    text = dot == std::string::npos ? std::string() : text.substr(dot + 1);
    return part;
}

std::string elementText(const pugi::xml_document& doc, const std::string& path)
{
    return doc.first_element_by_path(path.c_str()).first_child().value();
}

Updater::Seams withProgramDefaults(Updater::Seams seams)
{
    if (!seams.terminate)
        seams.terminate = [](int code) { std::exit(code); };
    if (!seams.quit)
        seams.quit = [] { QCoreApplication::exit(0); };
    if (!seams.startInstaller) {
        seams.startInstaller = [](const std::string& installer, const std::string& signature,
                                  const std::string& certificate, std::string& detail) {
            return startSignedInstaller(installer, signature, certificate, detail) == InstallerError::None;
        };
    }
    return seams;
}

} // namespace

bool isNewerVersion(const std::string& version, const std::string& than)
{
    std::string s = version;
    std::string p = than;
    while (!s.empty() || !p.empty()) {
        const long a = partNumber(nextPart(s));
        const long b = partNumber(nextPart(p));
        if (a != b)
            return a > b;
    }
    return false;
}

Updater::Updater(Seams seams, QObject* parent)
    : QObject(parent), m_seams(withProgramDefaults(std::move(seams))), m_manager(new QNetworkAccessManager(this)),
      m_installer(new FileDownloader(m_seams.commandRoot, this)), m_signature(new FileDownloader(nullptr, this))
{
    connect(m_manager, &QNetworkAccessManager::finished, this, &Updater::replyFinished);
    m_installer->setProgress(true, tr("Downloading update:"));
    m_installer->setOwnEnding(true);
    connect(m_installer, &FileDownloader::downloadFinished, this, &Updater::installerDownloaded);
    connect(m_signature, &FileDownloader::downloadFinished, this, &Updater::signatureDownloaded);
}

Updater::~Updater() = default;

void Updater::set_version(const QString& version)
{
    m_version = version;
    logf1("Updater::set_version: program version: %s", version);
}

QString Updater::manifestUrl() const
{
    const std::string host = m_seams.global ? m_seams.global->getUpdateHost() : std::string();
    return "http://" + QString::fromStdString(host) + kManifestPath;
}

void Updater::check_update()
{
    // A box still open (its nested event loop runs this timer) or a download under way: this
    // check asks nothing; the next one comes an hour later.
    if (m_boxOpen || m_downloading) {
        log("Updater::check_update: an update is being offered or downloaded; no check now");
        return;
    }
    m_installerUrl.clear();
    const QString url = manifestUrl();
    logf1("Updater::check_update: start check update %s", url);
    QNetworkRequest request{QUrl(url)};
    // A manifest that moved is not followed: only the installer download follows redirects.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    m_manager->get(request);
}

void Updater::replyFinished(QNetworkReply* reply)
{
    log("Updater::replyFinished: enter");
    reply->deleteLater();
    const QByteArray location = reply->rawHeader("Location");
    if (!location.isEmpty()) {
        logf1("Updater::replyFinished: the manifest moved to %s; not followed", QString::fromLatin1(location));
    } else if (reply->error() != QNetworkReply::NoError) {
        logf1("Updater::replyFinished: the manifest could not be fetched: %s", reply->errorString());
    } else {
        readManifest(reply->readAll());
    }
    ++m_repliesHandled;
    log("Updater::replyFinished: leave");
}

UpdateBoxAnswer Updater::askUser(const QString& message, UpdateBoxKind kind)
{
    UpdateBoxCmd box(message, tr("Your current version is") + " " + m_version, kind);
    m_boxOpen = true;
    if (m_seams.commandRoot)
        m_seams.commandRoot->execCommand(&box);
    m_boxOpen = false;
    return box.result;
}

void Updater::readManifest(const QByteArray& body)
{
    log("Updater::replyFinished: receive xml file");
    const QString path = m_seams.userDataFolder + kManifestName;
    QFile::remove(path);
    QFile saved(path);
    if (saved.open(QIODevice::WriteOnly))
        saved.write(body);
    else
        log("Updater::replyFinished: failed to open and save file \"" + path + "\"");
    saved.close();
    pugi::xml_document doc;
    doc.load_buffer(body.constData(), static_cast<size_t>(body.size()));
    log("Updater::replyFinished: parce xml file");
    const std::string version = m_version.toStdString();

    for (int n = 1;; ++n) {
        const std::string forced = elementText(doc, "update/force_update/Version" + std::to_string(n));
        if (forced.empty())
            break;
        logf2("Updater::replyFinished: check force_version: %s and %s", forced, version);
        if (forced != version)
            continue;
        if (!updatesVerifiable()) {
            tellUnverifiable();
            return;
        }
        log("Updater::replyFinished: Show force update window");
        const UpdateBoxAnswer answer = askUser(
            QString::fromStdString(elementText(doc, "update/force_update/Messagetext")), UpdateBoxKind::Forced);
        if (answer != UpdateBoxAnswer::Install) {
            log("Updater::replyFinished: exit(0)");
            m_seams.terminate(0);
            return;
        }
        m_installerUrl = QString::fromStdString(elementText(doc, "update/force_update/URL"));
        logf1("Updater::replyFinished: Download force update %s", m_installerUrl);
        m_offered = true;
        m_exitOnFailure = true;
        startInstallerDownload();
        break;
    }

    const std::string suggested = elementText(doc, "update/suggest_update/Version");
    if (m_offered || suggested.empty())
        return;
    m_offered = true;
    m_exitOnFailure = false;
    logf2("Updater::replyFinished: check suggest_version: %s curr ver: %s and check skip update", suggested, version);
    const std::string skipped = m_seams.global ? m_seams.global->getSkipUpdate() : std::string();
    if (!isNewerVersion(suggested, version) || suggested == skipped)
        return;
    if (!updatesVerifiable()) {
        tellUnverifiable();
        return;
    }
    log("Updater::replyFinished: Show suggest update window");
    const UpdateBoxAnswer answer = askUser(
        QString::fromStdString(elementText(doc, "update/suggest_update/Messagetext")), UpdateBoxKind::Suggested);
    if (answer == UpdateBoxAnswer::Install) {
        m_installerUrl = QString::fromStdString(elementText(doc, "update/suggest_update/URL"));
        logf1("Updater::replyFinished: Download suggest update %s", m_installerUrl);
        startInstallerDownload();
    } else if (answer == UpdateBoxAnswer::SkipThisVersion) {
        log("Updater::replyFinished: Skip this update version");
        if (m_seams.global)
            m_seams.global->setSkipUpdate(suggested);
    } else {
        log("Updater::replyFinished: Remind later");
    }
}

bool Updater::updatesVerifiable() const
{
    const std::string certificate = m_seams.global ? m_seams.global->getUpdateCertificate() : std::string();
    if (certificate.empty())
        return false;
    QFile file(QString::fromStdString(certificate));
    return file.open(QIODevice::ReadOnly) && file.size() > 0;
}

void Updater::tellUnverifiable()
{
    if (m_unverifiableTold)
        return;
    m_unverifiableTold = true;
    log("Updater::replyFinished: an update is out, but no update certificate is pinned: it cannot be verified and "
        "is not offered");
    service_commands::postMessage(tr("Autoupdate"),
                                  tr("A new version of Strevix is available, but updates cannot be verified on "
                                     "this installation (no update certificate is installed), so none is offered. "
                                     "Please install the new version yourself."));
}

void Updater::startInstallerDownload()
{
    if (m_downloading)
        return;
    m_downloading = true;
    m_installerUrl = m_installerUrl.trimmed();
    m_installer->download(m_installerUrl, kInstallerName);
}

void Updater::installerDownloaded()
{
    log("Updater::replyFinished: receive the update file");
    switch (m_installer->error()) {
    case DownloadError::None:
        // The detached signature lies beside the installer.
        m_signature->download(m_installerUrl + ".sig", QString(kInstallerName) + ".sig");
        return;
    case DownloadError::Network:
        log("Updater::replyError: A network error");
        service_commands::postMessage("Autoupdate error", QString("A network error %1 has occured\r\nRetry scheduled in an hour.")
                                                              .arg(m_installer->networkErrorCode()));
        failInstaller(InstallerNetworkError);
        return;
    case DownloadError::Size:
        failInstaller(InstallerIncomplete);
        return;
    case DownloadError::File:
    case DownloadError::Folder:
        service_commands::postMessage(tr("Autoupdate Error"), tr("Error writing to file: ") + m_installer->errorText());
        failInstaller(InstallerUpdateFailed);
        return;
    }
}

void Updater::signatureDownloaded()
{
    if (m_signature->failed()) {
        logf1("Updater: the installer's signature could not be fetched: %s", m_signature->errorText());
        failInstaller(InstallerStartFailed);
        return;
    }
    const std::string certificate = m_seams.global ? m_seams.global->getUpdateCertificate() : std::string();
    std::string detail;
    if (!m_seams.startInstaller(m_installer->filePath().toStdString(), m_signature->filePath().toStdString(),
                                certificate, detail)) {
        logf1("Updater: the installer is not started: %s", detail);
        QFile::remove(m_installer->filePath());
        failInstaller(InstallerStartFailed);
        return;
    }
    m_downloading = false;
    log("Updater::replyFinished: Exit program");
    m_seams.quit();
}

void Updater::failInstaller(int code)
{
    QString text;
    switch (code) {
    case InstallerNetworkError:
        text = tr("Network error. ") + QString(" (code: %1)").arg(m_installer->networkErrorCode());
        break;
    case InstallerIncomplete:
        text = tr("File is not corrected. ")
            + QString(" (size: %1 from %2)").arg(m_installer->bytesReceived()).arg(m_installer->bytesTotal());
        break;
    case InstallerStartFailed:
        text = tr("Update failed to start.");
        break;
    default:
        text = tr("Update failed.");
        break;
    }
    m_downloading = false;
    log(text);
    service_commands::postMessage(tr("Error update!"), text);
    if (m_exitOnFailure) {
        log("Updater::replyFinished: Exit program");
        m_seams.quit();
    } else {
        service_commands::showWindows(m_seams.commandRoot, HubWindow::Main);
    }
}
