#pragma once
// Downloads one file over HTTP(S) into the private download folder, optionally showing its
// progress in the wait box and its errors in message boxes, and signals when it is done. The
// body is streamed to the file as it arrives, whether or not the server announced a length;
// the download is judged by the reply's error, the write errors and the real size of the file
// against an announced length. Redirects are followed (never from https to http).
//
// Failures are a DownloadError with a text (failed() is true for any but None); they are kept
// until the next download. Everything runs on the GUI thread.
#include "core/HubWindow.h"

#include <QObject>
#include <QString>

#include <memory>

class CommandTarget;
class QFile;
class QNetworkAccessManager;
class QNetworkReply;

enum class DownloadError {
    None,
    Folder,  // no private download folder
    File,    // the file could not be made or written
    Network, // the reply reported an error (TLS errors included)
    Size,    // fewer or more bytes than the reply announced
};

class FileDownloader : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kUserAgent = "MyOwnBrowser 1.0";
    static constexpr int kMaxRedirects = 10;

    // Commands (progress, windows, messages) go to the commander tree through commandRoot;
    // without one nothing is shown.
    explicit FileDownloader(CommandTarget* commandRoot = nullptr, QObject* parent = nullptr);
    ~FileDownloader() override;

    // Whether progress and errors are shown, and the caption of the progress text.
    void setProgress(bool show, const QString& caption);
    // Whether, with progress shown, errors get message boxes and the main window comes back at
    // the end (an owner that reports and ends on its own clears it).
    void setOwnEnding(bool ownEnding) { m_ownEnding = ownEnding; }

    // Starts the GET; the file is the private folder, "/" and the sanitised file name.
    void download(const QString& url, const QString& fileName);

    bool failed() const { return m_error != DownloadError::None; }
    DownloadError error() const { return m_error; }
    const QString& errorText() const { return m_errorText; }
    int networkErrorCode() const { return m_networkErrorCode; }
    const QString& filePath() const { return m_filePath; }
    qint64 bytesReceived() const { return m_received; }
    qint64 bytesTotal() const { return m_total; } // -1 when no length was announced

    // The progress text: the caption, a blank and the whole percent with "%"; without a known
    // total the caption, a blank and the KiB received so far.
    static QString progressText(const QString& caption, qint64 received, qint64 total);

signals:
    void downloadFinished();

private slots:
    void finishedSlot();
    void downloadProgressSlot(qint64 received, qint64 total);
    void readyReadSlot();

private:
    void fail(DownloadError error, const QString& text, const char* title = nullptr);
    void finishLater();
    void showProgress(int step, const QString& text);
    void showWindows(HubWindows mask);

    CommandTarget* m_commandRoot;
    QNetworkReply* m_reply = nullptr;
    std::unique_ptr<QNetworkAccessManager> m_manager;
    std::unique_ptr<QFile> m_file;
    qint64 m_received = 0;
    qint64 m_total = -1;
    DownloadError m_error = DownloadError::None;
    QString m_errorText;
    int m_networkErrorCode = 0;
    bool m_showProgress = false;
    bool m_ownEnding = false;
    QString m_caption;
    QString m_filePath;
};
