#pragma once
// A main panel controller under a recording root: the root keeps every command the controller
// executes or posts, and answers the few the controller reads back.
#include "core/Commands.h"
#include "core/settings/QuorvanSettings.h"
#include "core/settings/Sections.h"
#include "dialogs/main/MainDialogCommander.h"
#include "os/Keyring.h"
#include "ui/kit/WebView.h"

#include "tests/core/support/CommandRootFake.h"

#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace paneltest {

// The root answers what the controller reads back with the values the test sets, and keeps the
// masks, names and percentages it is handed.
class RecordingRoot : public CommandRootFake {
public:
    RecordingRoot()
    {
        answer<GetVisibleWindowsCmd>([this](GetVisibleWindowsCmd& c) { c.windows = visibleWindows; });
        answer<SaveRecordingWindowCmd>([this](SaveRecordingWindowCmd& c) {
            c.result = saveChoice;
            static_cast<SaveRecordingWindowCmdPayload&>(c).name = saveTitle;
        });
        answer<GameHookedProcessCmd>([this](GameHookedProcessCmd& c) { c.processName = hookedProcess; });
        answer<RenameLocalFileCmd>([this](RenameLocalFileCmd& c) { renamedTo.push_back(c.title); });
        answer<AttachToWebviewCmd>([this](AttachToWebviewCmd& c) {
            attachedView = c.webView;
            attachedObject = c.pageObject;
        });
        answer<ShowWindowsCmd>([this](ShowWindowsCmd& c) { shownMasks.push_back(c.windows); });
        answer<ShowBackGroundProgressCmd>([this](ShowBackGroundProgressCmd& c) { drainPercents.push_back(c.value); });
        answer<MessageBoxCmd>([this](MessageBoxCmd& c) {
            asked.push_back(c.text);
            c.result = boxAnswer;
        });
    }

    std::vector<HubWindows> shownMasks;
    std::vector<QString> renamedTo;
    std::vector<double> drainPercents;
    QWidget* attachedView = nullptr;
    QObject* attachedObject = nullptr;
    HubWindows visibleWindows;
    SaveRecordingAnswer saveChoice = SaveRecordingAnswer::Keep;
    QString saveTitle;
    std::vector<QString> asked; // the texts of the message boxes executed
    MessageBoxAnswer boxAnswer = MessageBoxAnswer::None;
    std::string hookedProcess;
};

class Panel {
public:
    explicit Panel(std::function<void(MainDialogCommander::Seams&)> adjust = nullptr)
    {
        WebView::useNullViews(true);
        settingsRoot = std::make_unique<settings::QuorvanSettings>(dir.path().toStdString() + "/",
                                                                   std::make_shared<os::MemoryKeyring>());
        settingsRoot->loadAll();
        global = settingsRoot->getGlobalSettings();
        MainDialogCommander::Seams seams;
        seams.commandRoot = &root;
        seams.settings = settingsRoot.get();
        seams.saveAll = [this] { ++saves; };
        seams.openUrl = [this](const QString& url) {
            opened.push_back(url);
            return true;
        };
        seams.nowMs = [this] { return now; };
        seams.videoSources = [this] { return devices; };
        seams.registerHotKeys = [this](const std::vector<settings::HotKeyEntry>& rows,
                                       const std::map<int, std::function<void()>>& a) {
            hotKeyRows = rows;
            actions = a;
        };
        seams.clearHotKey = [this](int entry) { cleared.push_back(entry); };
        seams.webHost = "127.0.0.1:18080";
        seams.recordingHostSuffix = ".localhost:18080";
        seams.sendNotice = [this](const QUrl& url) { notices.push_back(url); };
        if (adjust)
            adjust(seams);
        controller = std::make_unique<MainDialogCommander>(nullptr, "MainDialogCommander", std::move(seams));
    }
    ~Panel() { controller.reset(); }
    void exec(Command& c) { controller->execCommand(&c); }
    int postedCount(int id) const { return posted.count(id); }

    QTemporaryDir dir;
    std::unique_ptr<settings::QuorvanSettings> settingsRoot;
    std::shared_ptr<settings::GlobalSettings> global;
    PostedCommands posted;
    RecordingRoot root;
    std::vector<QString> opened;
    std::vector<QUrl> notices;
    std::vector<PanelVideoSource> devices;
    std::vector<settings::HotKeyEntry> hotKeyRows;
    std::map<int, std::function<void()>> actions;
    std::vector<int> cleared;
    double now = 1000.0;
    int saves = 0;
    std::unique_ptr<MainDialogCommander> controller;
};

} // namespace paneltest
