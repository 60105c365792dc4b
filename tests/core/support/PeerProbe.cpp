// A test program in miniature for the peer-group test: starts one peer of every kind the tests
// start, each through its own support (an X server with a window manager, the nginx RTMP ingest
// and HTTP folder, the local service, the upload service, the sound server, a session bus with
// its keyring, a program started as the program tests start the real one), then says "ready" on
// its output and waits to be killed. One ingest is started by a thread that has ended by then.
// Whatever does not start is named on the output, and the program ends with status 1.
#include "tests/audio/devices/PulsePeer.h"
#include "tests/core/settings/SecretServicePeer.h"
#include "tests/core/support/PeerGroup.h"
#include "tests/core/support/XvfbServer.h"
#include "tools/rtmp/NginxPeer.h"
#include "tools/service/LocalService.h"
#include "tools/upload/HttpFolderPeer.h"
#include "tools/upload/UploadService.h"

#include <QProcess>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>

int main()
{
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const std::string folder = rtmptest::makeTempDir("strevix-peer-probe");
    const auto fail = [](const char* what) {
        std::printf("not started: %s\n", what);
        return 1;
    };

    XvfbServer xvfb;
    if (!xvfb.ready())
        return fail("Xvfb");
    if (xvfb.start({"openbox", "--sm-disable"}, {"HOME=" + folder, "XDG_CONFIG_HOME=" + folder}) <= 0)
        return fail("openbox");

    rtmptest::NginxPeer ingest(STREVIX_SOURCE_DIR);
    if (!ingest.ready())
        return fail("nginx (RTMP)");
    std::unique_ptr<rtmptest::NginxPeer> fromThread;
    std::thread([&] { fromThread = std::make_unique<rtmptest::NginxPeer>(STREVIX_SOURCE_DIR); }).join();
    if (!fromThread->ready() || !rtmptest::waitForPort(fromThread->port()))
        return fail("nginx (RTMP) started by a thread that ended");
    uploadtest::HttpFolderPeer http(folder);
    if (!http.ready())
        return fail("nginx (HTTP)");
    servicetest::LocalService service(STREVIX_SOURCE_DIR);
    if (!service.ready())
        return fail("local service");
    uploadtest::UploadService uploads("normal");
    if (!uploads.ready())
        return fail("upload service");

    PulsePeer pulse;
    if (!pulse.start())
        return fail("pulseaudio");
    SecretServicePeer keyring;
    if (!SecretServicePeer::available() || !keyring.start(folder + "/"))
        return fail("dbus-daemon, gnome-keyring-daemon and secret-tool");

    // As the program tests start the real program; the stand-in has a child of its own.
    QProcess program;
    testpeer::startAsPeer(program);
    program.start("/bin/sh", {"-c", "sleep 1000 & wait"});
    if (!program.waitForStarted(10000))
        return fail("the program");

    std::printf("ready\n");
    for (;;)
        ::pause();
}
