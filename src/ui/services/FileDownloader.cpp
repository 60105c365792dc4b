#include "ui/services/FileDownloader.h"

#include "core/Log.h"
#include "core/text/FileNames.h"
#include "ui/services/DownloadFolder.h"
#include "ui/services/ServiceCommands.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

FileDownloader::FileDownloader(CommandTarget* commandRoot, QObject* parent) : QObject(parent), m_commandRoot(commandRoot)
{
}

FileDownloader::~FileDownloader()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

void FileDownloader::setProgress(bool show, const QString& caption)
{
    m_showProgress = show;
    m_caption = caption;
}

QString FileDownloader::progressText(const QString& caption, qint64 received, qint64 total)
{
    if (total <= 0)
        return caption + QString(" %1 KiB").arg(received / 1024);
    const int percent = static_cast<int>(static_cast<double>(received) * 100.0 / static_cast<double>(total));
    return caption + QString(" %1%").arg(percent);
}

void FileDownloader::showProgress(int step, const QString& text)
{
    if (m_showProgress)
        service_commands::showProgress(m_commandRoot, step, text);
}

void FileDownloader::showWindows(HubWindows mask)
{
    if (m_showProgress)
        service_commands::showWindows(m_commandRoot, mask);
}

void FileDownloader::fail(DownloadError error, const QString& text, const char* title)
{
    if (m_error == DownloadError::None) {
        m_error = error;
        m_errorText = text;
    }
    if (title && m_showProgress && !m_ownEnding)
        service_commands::postMessage(tr(title), text);
}

void FileDownloader::finishLater()
{
    QTimer::singleShot(0, this, [this] { emit downloadFinished(); });
}

void FileDownloader::download(const QString& url, const QString& fileName)
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    m_file.reset();
    m_received = 0;
    m_total = -1;
    m_error = DownloadError::None;
    m_errorText.clear();
    m_networkErrorCode = 0;
    showWindows(HubWindow::WaitBox);
    showProgress(0, progressText(m_caption, 0, 100));

    std::string folderError;
    const std::string folder = privateDownloadFolder(folderError);
    if (folder.empty()) {
        m_filePath.clear();
        log(QString("FileDownloader: no private download folder: %1").arg(QString::fromStdString(folderError)));
        fail(DownloadError::Folder, QString::fromStdString(folderError), "File downloader error");
        showWindows(HubWindow::Main);
        finishLater();
        return;
    }
    QString name = fileName;
    sanitizeFileName(name, QChar('_'));
    m_filePath = QString::fromStdString(folder) + "/" + name;
    QFile::remove(m_filePath);
    // Made new (never an existing file or link) and private; executable, as installers are.
    m_file = std::make_unique<QFile>(m_filePath);
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::NewOnly)
        || !m_file->setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        fail(DownloadError::File, m_file->errorString(), nullptr);
        if (m_showProgress && !m_ownEnding)
            service_commands::postMessage(tr("File downloader error"), tr("Error opening save file: ") + m_errorText);
        m_file.reset();
        showWindows(HubWindow::Main);
        finishLater();
        return;
    }

    const QUrl address(url.trimmed());
    if (address.scheme() != "http" && address.scheme() != "https") {
        fail(DownloadError::Network, tr("Only http and https addresses are downloaded: ") + address.toString(),
             "File download error");
        m_file.reset();
        QFile::remove(m_filePath);
        showWindows(HubWindow::Main);
        finishLater();
        return;
    }
    m_manager = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request{address};
    request.setHeader(QNetworkRequest::UserAgentHeader, kUserAgent);
    // The bytes as the server holds them, so an announced length is the file's length.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    m_reply = m_manager->get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &FileDownloader::readyReadSlot);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &FileDownloader::downloadProgressSlot);
    connect(m_reply, &QNetworkReply::finished, this, &FileDownloader::finishedSlot);
}

void FileDownloader::readyReadSlot()
{
    if (!m_reply || !m_file || m_error != DownloadError::None)
        return;
    const QByteArray data = m_reply->readAll();
    if (m_file->write(data) != data.size()) {
        fail(DownloadError::File, m_file->errorString(), nullptr);
        if (m_showProgress && !m_ownEnding)
            service_commands::postMessage(tr("File downloader error"), tr("Error writing to file: ") + m_errorText);
        m_reply->abort();
    }
}

void FileDownloader::downloadProgressSlot(qint64 received, qint64 total)
{
    m_received = received;
    m_total = total > 0 ? total : -1;
    const int step = m_total > 0 ? static_cast<int>(static_cast<double>(received) * 100.0 / static_cast<double>(m_total)) : 0;
    showProgress(step, progressText(m_caption, received, m_total));
}

void FileDownloader::finishedSlot()
{
    QNetworkReply* reply = m_reply;
    if (!reply)
        return;
    readyReadSlot(); // whatever is still buffered
    m_reply = nullptr;
    if (m_error == DownloadError::None && reply->error() != QNetworkReply::NoError) {
        m_networkErrorCode = static_cast<int>(reply->error());
        if (m_showProgress)
            log("FileDownloader::errorSlot: A network error");
        fail(DownloadError::Network, reply->errorString(), "File download error");
    }
    if (m_file) {
        if (!m_file->flush())
            fail(DownloadError::File, m_file->errorString(), nullptr);
        const qint64 size = m_file->size();
        m_file->close();
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        if (m_error == DownloadError::None && announced.isValid() && announced.toLongLong() != size) {
            fail(DownloadError::Size,
                 QString("%1 of %2 bytes arrived").arg(size).arg(announced.toLongLong()), nullptr);
        }
        m_received = size;
        if (announced.isValid())
            m_total = announced.toLongLong();
    }
    m_file.reset();
    if (failed() && !m_filePath.isEmpty())
        QFile::remove(m_filePath);
    if (!m_ownEnding)
        showWindows(HubWindow::Main);
    reply->deleteLater();
    emit downloadFinished();
}
