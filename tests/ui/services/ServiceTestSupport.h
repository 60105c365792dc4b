#pragma once
// What the online-service tests share: a Qt application object, a root commander that records
// what the services execute and post, waiting in the event loop, and a signing key of the test.
#include "core/Commands.h"

#include "tests/core/support/CommandRootFake.h"
#include "tools/rtmp/Subprocess.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>
#include <string>
#include <vector>

inline void ensureCoreApplication()
{
    static int argc = 1;
    static char name[] = "service-tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

// Runs the event loop until the condition holds or the time is up; the condition's last value.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// One command as the root saw it.
struct SeenCommand {
    int id;
    int number; // ShowProgressCmd's step
    QString text;
    QString title;
    HubWindows windows = {};     // ShowWindowsCmd's mask
    MessageBoxKind boxKind = {}; // a posted MessageBoxCmd's kind
    UpdateBoxKind updateKind = {};
};

// The root of a test tree: keeps the window commands executed on it with what they carry and
// the message boxes posted, and answers the update box with the answer the test sets.
class RecordingRoot : public CommandRootFake {
public:
    RecordingRoot() : CommandRootFake("RecordingRoot")
    {
        answer<UpdateBoxCmd>([this](UpdateBoxCmd& c) {
            if (onUpdateBox)
                c.result = onUpdateBox(c);
        });
    }

    void execCommand(Command* command) override
    {
        SeenCommand seen{command->id(), 0, {}, {}};
        if (auto* c = dynamic_cast<ShowWindowsCmd*>(command))
            seen.windows = c->windows;
        if (auto* c = dynamic_cast<ShowProgressCmd*>(command)) {
            seen.number = c->step;
            seen.text = c->text;
        }
        if (auto* c = dynamic_cast<ShowInitializingProgressCmd*>(command))
            seen.text = c->text;
        if (auto* c = dynamic_cast<UpdateBoxCmd*>(command)) {
            seen.updateKind = c->mode;
            seen.text = c->caption;
            seen.title = c->details;
        }
        executed.push_back(seen);
        CommandRootFake::execCommand(command);
    }

    std::vector<SeenCommand> of(int id) const
    {
        std::vector<SeenCommand> out;
        for (const SeenCommand& c : executed)
            if (c.id == id)
                out.push_back(c);
        return out;
    }
    // Forgets the commands executed so far.
    void clear()
    {
        executed.clear();
        ids.clear();
    }
    // The message boxes posted, in order.
    std::vector<SeenCommand> posted() const
    {
        std::vector<SeenCommand> out;
        for (const MessageBoxCmd* box : postedCommands.of<MessageBoxCmd>())
            out.push_back({box->id(), 0, box->text, box->title, {}, box->kind});
        return out;
    }

    std::function<UpdateBoxAnswer(UpdateBoxCmd&)> onUpdateBox;
    std::vector<SeenCommand> executed;
    PostedCommands postedCommands;
};

// A signing key and its self-signed certificate, made for the test with openssl; signs files
// the way update installers are signed (a detached SHA-256 signature).
class TestSigner {
public:
    explicit TestSigner(const std::string& dir, const std::string& stem = "signer")
        : m_key(dir + "/" + stem + ".key"), m_cert(dir + "/" + stem + ".pem")
    {
        m_ok = rtmptest::run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", m_key, "-out",
                              m_cert, "-days", "1", "-subj", "/CN=Strevix test updates"},
                             dir + "/" + stem + ".out", dir + "/" + stem + ".err")
            == 0;
    }
    bool ok() const { return m_ok; }
    const std::string& certificate() const { return m_cert; }
    bool sign(const std::string& file, const std::string& signature) const
    {
        return rtmptest::run({"openssl", "dgst", "-sha256", "-sign", m_key, "-out", signature, file}) == 0;
    }

private:
    std::string m_key;
    std::string m_cert;
    bool m_ok = false;
};
