#include "publish/rtmp/RtmpProtoHttp.h"

#include "core/DebugLog.h"
#include "core/Log.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <cstring>

RtmpProtoHttp::RtmpProtoHttp() : m_manager(std::make_unique<QNetworkAccessManager>()), m_context(std::make_unique<QObject>())
{
}

RtmpProtoHttp::~RtmpProtoHttp() = default;

std::string RtmpProtoHttp::requestPath(RequestKind kind) const
{
    std::string path = "/";
    switch (kind) {
    case Open: path += "open/"; break;
    case SendData: path += "send/" + m_connectionId + "/"; break;
    case Idle: path += "idle/" + m_connectionId + "/"; break;
    }
    path += std::to_string(m_requestNumber) + "/";
    return path;
}

bool RtmpProtoHttp::request(RequestKind kind)
{
    if (failed())
        return false;
    const std::string url = "http://" + m_host + requestPath(kind);
    QNetworkRequest req(QUrl(QString::fromStdString(url)));
    req.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-fcs");
    req.setHeader(QNetworkRequest::ContentLengthHeader, m_used);
    req.setRawHeader("User-Agent", "Shockwave Flash");
    req.setRawHeader("Accept", "*/*");
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    const QByteArray body(reinterpret_cast<const char*>(m_send.get()), m_used);

    // The reply is taken as it arrives and may not grow the input past its bound: a server that
    // sends without end fails the link instead of filling memory.
    const qint64 room = static_cast<qint64>(kMaxInputCapacity) - m_input.length();
    QByteArray data;
    bool tooLarge = false;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool timedOut = false;
    m_reply = m_manager->post(req, body);
    m_reply->setReadBufferSize(kReplyReadChunk);
    QNetworkReply* const pending = m_reply;
    const auto take = [&] {
        if (tooLarge)
            return;
        data += pending->readAll();
        if (data.size() > room + 1) { // one more: the interval byte is dropped below
            tooLarge = true;
            pending->abort();
            loop.quit();
        }
    };
    QObject::connect(m_reply, &QNetworkReply::readyRead, &loop, take);
    QObject::connect(m_reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    timer.start(m_timeoutMs);
    if (!m_reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    if (!reply->isFinished())
        reply->abort();
    if (!tooLarge && !timedOut && !failed() && reply->error() == QNetworkReply::NoError)
        take(); // what arrived with the end of the reply
    if (tooLarge) {
        logf2("RtmpProtoHttp: reply to %s passed %d bytes, link failed", requestPath(kind), kMaxInputCapacity);
        reply->deleteLater();
        setFailed();
        return false;
    }
    const bool ok = !timedOut && !failed() && reply->error() == QNetworkReply::NoError;
    if (!ok) {
        if (timedOut)
            logf2("RtmpProtoHttp: %s got no reply within %d ms", requestPath(kind), m_timeoutMs);
        else
            logf2("RtmpProtoHttp: %s failed (%s)", requestPath(kind), reply->errorString());
        reply->deleteLater();
        setFailed();
        return false;
    }
    reply->deleteLater();
    bool added = false;
    if (!appendReply(m_input, reinterpret_cast<const uint8_t*>(data.constData()), static_cast<int>(data.size()),
                     added)) {
        logf2("RtmpProtoHttp: reply to %s passed %d bytes, link failed", requestPath(kind), kMaxInputCapacity);
        setFailed();
        return false;
    }
    m_replyData = m_replyData || added;
    return true;
}

bool RtmpProtoHttp::appendReply(RtmpBuffer& input, const uint8_t* data, int n, bool& added)
{
    added = false;
    const int skip = (n > 0 && data[0] == 0x01) ? 1 : 0;
    const int m = n - skip;
    if (m <= 0)
        return true;
    if (m > kMaxInputCapacity - input.length())
        return false;
    if (input.length() + m > input.capacity())
        input.grow(m);
    std::memcpy(input.data() + input.length(), data + skip, static_cast<size_t>(m));
    input.setLength(input.length() + m);
    added = true;
    return true;
}

std::string RtmpProtoHttp::connectionIdOf(const uint8_t* data, int n)
{
    int end = 0;
    while (end < n && data[end] != 0 && data[end] != '\n' && data[end] != '\r')
        ++end;
    return std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(end));
}

bool RtmpProtoHttp::connect(uint8_t address[4])
{
    std::memset(address, 0, 4);
    m_requestNumber = 1;
    m_connectionId.clear();
    m_output.clear();
    m_output.writeByte(0);
    if (!appendOutput()) {
        setFailed();
        return false;
    }
    m_input.clear();
    const bool ok = request(Open);
    m_used = 0;
    if (!ok)
        return false;
    m_connectionId = connectionIdOf(m_input.data(), m_input.length());
    m_input.clear();
    m_replyData = false;
    m_requestNumber = 0;
    if (m_connectionId.empty()) {
        log("RtmpProtoHttp: open reply carries no connection id");
        setFailed();
        return false;
    }
    return true;
}

bool RtmpProtoHttp::flush()
{
    if (failed() || !m_send || m_used <= 0)
        return false;
    recordFlush();
    return request(SendData);
}

bool RtmpProtoHttp::receive(int)
{
    if (!RtmpProto::receive())
        return false;
    if (m_replyData) {
        m_replyData = false;
        return true;
    }
    m_output.clear();
    m_input.compact();
    m_output.writeByte(0);
    if (!appendOutput())
        return false;
    const bool ok = request(Idle);
    m_used = 0;
    return ok;
}

void RtmpProtoHttp::forceReset()
{
    setFailed();
    // The request belongs to the owning thread: abort it there, on its running event loop.
    QMetaObject::invokeMethod(
        m_context.get(),
        [this] {
            if (m_reply)
                m_reply->abort();
        },
        Qt::QueuedConnection);
}
