// ALSA's own complaints reach the studio's log, each distinct text once, and none reaches the
// terminal.
#include "audio/alsa/AlsaMessages.h"
#include "tests/core/support/LogCapture.h"

#include <alsa/asoundlib.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// Standard error sent to a file while it lives; text() is what was written to it.
class CapturedStderr {
public:
    CapturedStderr()
    {
        std::fflush(stderr);
        m_path = ::testing::TempDir() + "alsa-stderr-XXXXXX";
        m_fd = ::mkstemp(m_path.data());
        m_saved = ::dup(2);
        ::dup2(m_fd, 2);
    }
    ~CapturedStderr()
    {
        restore();
        ::close(m_fd);
        ::unlink(m_path.c_str());
    }
    std::string text()
    {
        restore();
        std::string out;
        char buffer[4096];
        ::lseek(m_fd, 0, SEEK_SET);
        for (ssize_t n; (n = ::read(m_fd, buffer, sizeof buffer)) > 0;)
            out.append(buffer, static_cast<size_t>(n));
        return out;
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
        m_saved = -1;
    }
    std::string m_path;
    int m_fd = -1;
    int m_saved = -1;
};

TEST(AlsaMessages, GoToTheLogOnceAndNotToTheTerminal)
{
    LogCapture capture;
    CapturedStderr terminal;
    routeAlsaMessagesToLog();
    routeAlsaMessagesToLog(); // a second call changes nothing
    for (int i = 0; i < 3; ++i) {
        snd_pcm_t* pcm = nullptr;
        ASSERT_LT(snd_pcm_open(&pcm, "strevix_no_such_device", SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK), 0);
    }
    EXPECT_EQ(terminal.text(), "");
    const auto lines = capture.infoTexts();
    const auto unknown = std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind("ALSA lib: ", 0) == 0 && l.find("strevix_no_such_device") != std::string::npos;
    });
    EXPECT_EQ(unknown, 1) << "each distinct text once";
}

} // namespace
