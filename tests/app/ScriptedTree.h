#pragma once
// A scripted top level for the root commander: every child records the commands it sees, the
// frame grabber slot records the markers it receives, and the answers to the root's queries
// are set by the test.
#include "app/GlobalCommander.h"
#include "core/CommandPacket.h"
#include "core/Commands.h"
#include "core/Packet.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

struct Script {
    bool gameMode = false;
    GameReadiness gameReady = GameReadiness::Hooked;
    int audioCount = 1;   // sources a show would record
    int audioOffered = 1; // devices the system offers
    int audioListCount = 1;
    bool cameraMode = true;
    MessageBoxAnswer questionAnswer = MessageBoxAnswer::Yes;
    MessageBoxAnswer crashAnswer = MessageBoxAnswer::None;
    std::vector<int> seen;              // command ids reaching the UI slot, in order
    std::vector<int> unanswered;        // the ids of the questions the UI slot leaves unanswered
    std::vector<QString> messages;      // texts of message boxes
    std::vector<MessageBoxKind> messageKinds;
    std::vector<int> markers;           // marker kinds reaching the frame grabber slot
    std::vector<int> markerProfiles;
    std::vector<HubWindows> windowSets;
    std::vector<BroadcastingMode> broadcastingModes; // modes of the BroadcastingModeCmds, in order
    int progressMax = -1;
    // Run for each marker the frame grabber slot receives (the pipeline's answer to it).
    std::function<void(int kind)> onMarker;
    std::vector<std::string> destroyed; // the stages' names as they are deleted
};

class ScriptedStage : public CommandTarget {
public:
    ScriptedStage(CommandTarget* parent, std::string name, Script* script, bool answers)
        : CommandTarget(parent, std::move(name), false), m_script(script), m_answers(answers)
    {
    }

    void execCommand(Command* command) override
    {
        if (m_answers) {
            m_script->seen.push_back(command->id());
            if (std::find(m_script->unanswered.begin(), m_script->unanswered.end(), command->id())
                != m_script->unanswered.end()) {
                CommandTarget::execCommand(command);
                return;
            }
            command->setAnswered();
            switch (command->id()) {
            case GetGameModeCmd::kId:
                static_cast<GetGameModeCmd*>(command)->result = m_script->gameMode;
                break;
            case GameReadyCmd::kId:
                static_cast<GameReadyCmd*>(command)->result = m_script->gameReady;
                break;
            case GetAllAudioDeviceCountCmd::kId:
                static_cast<GetAllAudioDeviceCountCmd*>(command)->count = m_script->audioCount;
                static_cast<GetAllAudioDeviceCountCmd*>(command)->offered = m_script->audioOffered;
                break;
            case GetAudioDeviceListCmd::kId:
                static_cast<GetAudioDeviceListCmd*>(command)->count = m_script->audioListCount;
                break;
            case GetCameraModeCmd::kId:
                static_cast<GetCameraModeCmd*>(command)->result = m_script->cameraMode;
                break;
            case SetProgressMaxCmd::kId:
                m_script->progressMax = static_cast<SetProgressMaxCmd*>(command)->maximum;
                break;
            case BroadcastingModeCmd::kId:
                m_script->broadcastingModes.push_back(static_cast<BroadcastingModeCmd*>(command)->mode);
                break;
            case ShowWindowsCmd::kId:
                m_script->windowSets.push_back(static_cast<ShowWindowsCmd*>(command)->windows);
                break;
            case MessageBoxCmd::kId: {
                auto* box = static_cast<MessageBoxCmd*>(command);
                m_script->messages.push_back(box->text);
                m_script->messageKinds.push_back(box->kind);
                box->result = box->kind == MessageBoxKind::YesNo         ? m_script->questionAnswer
                              : box->kind == MessageBoxKind::RetryCancel ? m_script->crashAnswer
                                                                         : MessageBoxAnswer::Close;
                break;
            }
            default:
                break;
            }
        }
        CommandTarget::execCommand(command);
    }

    ~ScriptedStage() override { m_script->destroyed.push_back(name()); }

    void ReceivePacket(Packet* packet, int) override { delete packet; }
    void ReceiveCommandPacket(CommandPacket* packet, int) override
    {
        const int kind = packet->kind;
        m_script->markers.push_back(kind);
        m_script->markerProfiles.push_back(packet->profileIndex);
        delete packet;
        if (m_script->onMarker)
            m_script->onMarker(kind);
    }

    bool has(int id) const
    {
        for (int seen : m_script->seen)
            if (seen == id)
                return true;
        return false;
    }

private:
    Script* m_script;
    bool m_answers;
};

inline GlobalCommander::Seams scriptedSeams(Script* script)
{
    GlobalCommander::Seams parts;
    parts.buildTree = [script](GlobalCommander* root) {
        GlobalCommander::Children c;
        c.test = new ScriptedStage(root, "TestkCommander", script, false);
        c.ui = new ScriptedStage(root, "UICommander", script, true);
        c.source = new ScriptedStage(root, "SourceCommander", script, false);
        c.processor = new ScriptedStage(root, "ProcessorCommander", script, false);
        c.measure = new ScriptedStage(root, "MeasureCommander", script, false);
        c.update = new ScriptedStage(root, "UpdateCommander", script, false);
        c.encoder = new ScriptedStage(root, "EncoderCommander", script, false);
        c.frameGrabber = new ScriptedStage(root, "FrameGrabberCommander", script, false);
        c.reconnect = new ScriptedStage(root, "ReconnectCommander", script, false);
        c.muxBroadcast = new ScriptedStage(root, "MuxBroadcastCommander", script, false);
        return c;
    };
    return parts;
}

// Runs every command posted to the GUI thread so far.
inline void runPosted()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::sendPostedEvents();
}
