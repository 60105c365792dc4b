// The debug settings window on a real X server, compared with its stored picture. The
// screenshots stay in <build>/screenshots.
#include "tests/core/support/ScreenshotCheck.h"

#include <gtest/gtest.h>

#include "dialogs/debugsettings/DebugSettingsWindow.h"
#include "ui/kit/CheckBox.h"
#include "ui/kit/Edit.h"

namespace {

void expectLikeReference(QWidget& window, const std::string& name)
{
    expectWindowLikeReference(*screenshotServer(), window, name, STREVIX_TEST_SOURCE_DIR "/reference");
}

// Filled fields, the password masked, one box ticked.
TEST(DebugSettingsScreenshotTest, TheDebugSettingsDrawLikeTheirReference)
{
    ASSERT_TRUE(screenshotServer()) << "Xvfb did not start";
    DebugSettingsWindow window(nullptr, nullptr);
    window.edit(DebugSettingsWindow::EntryPoint)->setText("rtmp://backup/entry");
    window.edit(DebugSettingsWindow::StreamName)->setText("stream_7");
    window.edit(DebugSettingsWindow::UserName)->setText("akamai-user");
    window.edit(DebugSettingsWindow::Password)->setText("secret");
    window.edit(DebugSettingsWindow::FrameLimit)->setText("250");
    window.edit(DebugSettingsWindow::ImageDumpFolder)->setText("/tmp/dumps");
    window.edit(DebugSettingsWindow::DropBmFrames)->setText("4");
    window.restartOnErrorBox()->setChecked(true);
    expectLikeReference(window, "debug_settings");
}

} // namespace

