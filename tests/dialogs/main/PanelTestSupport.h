#pragma once
// A main panel controller under a recording root: the root keeps every command the controller
// executes or posts, and answers the few the controller reads back.
#include "core/CommandTarget.h"
#include "core/Commands.h"
#include "core/Packet.h"
#include "core/settings/QuorvanSettings.h"
#include "core/settings/Sections.h"
#include "dialogs/main/MainDialogCommander.h"
#include "os/Keyring.h"
#include "ui/kit/WebView.h"

#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace paneltest {

class RecordingRoot : public CommandTarget {
public:
    RecordingRoot() : CommandTarget(nullptr, "GlobalCommander", false) {}
    void ReceivePacket(Packet* packet, int) override { delete packet; }
    void execCommand(Command* command) override
    {
        ids.push_back(command->id());
        switch (command->id()) {
        case GetVisibleWindowsCmd::kId: static_cast<GetVisibleWindowsCmd*>(command)->windows = visibleWindows; break;
        case SaveRecordingWindowCmd::kId: {
            auto* c = static_cast<SaveRecordingWindowCmd*>(command);
            c->result = saveChoice;
            static_cast<SaveRecordingWindowCmdPayload*>(c)->name = saveTitle;
            break;
        }
        case GameHookedProcessCmd::kId: static_cast<GameHookedProcessCmd*>(command)->processName = hookedProcess; break;
        case RenameLocalFileCmd::kId: renamedTo.push_back(static_cast<RenameLocalFileCmd*>(command)->title); break;
        case AttachToWebviewCmd::kId: {
            auto* c = static_cast<AttachToWebviewCmd*>(command);
            attachedView = c->webView;
            attachedObject = c->pageObject;
            break;
        }
        case ShowWindowsCmd::kId: shownMasks.push_back(static_cast<ShowWindowsCmd*>(command)->windows); break;
        case ShowBackGroundProgressCmd::kId: drainPercents.push_back(static_cast<ShowBackGroundProgressCmd*>(command)->value); break;
        case MessageBoxCmd::kId: {
            auto* c = static_cast<MessageBoxCmd*>(command);
            asked.push_back(c->text);
            c->result = boxAnswer;
            break;
        }
        default: break;
        }
    }
    int count(int id) const
    {
        int n = 0;
        for (int i : ids)
            n += i == id;
        return n;
    }

    std::vector<int> ids;
    std::vector<int> shownMasks;
    std::vector<QString> renamedTo;
    std::vector<double> drainPercents;
    QWidget* attachedView = nullptr;
    QObject* attachedObject = nullptr;
    int visibleWindows = 0;
    int saveChoice = 0;
    QString saveTitle;
    std::vector<QString> asked; // the texts of the message boxes executed
    int boxAnswer = 0;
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
        CommandTarget::setPoster([this](Command* c) { posted.emplace_back(c); });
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
    ~Panel()
    {
        controller.reset();
        CommandTarget::setPoster(nullptr);
    }
    void exec(Command& c) { controller->execCommand(&c); }
    int postedCount(int id) const
    {
        int n = 0;
        for (const auto& c : posted)
            n += c->id() == id;
        return n;
    }

    QTemporaryDir dir;
    std::unique_ptr<settings::QuorvanSettings> settingsRoot;
    std::shared_ptr<settings::GlobalSettings> global;
    RecordingRoot root;
    std::vector<std::unique_ptr<Command>> posted;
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
