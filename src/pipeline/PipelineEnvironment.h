#pragma once
// What the pipeline stages need of the program around them: the settings root, the packet
// pool and the root's broadcast facts. The code that builds the commander tree installs it
// once before any stage thread runs; tests install their own.
//
// Error form of src/pipeline: the stages carry no error results (as the framework has it,
// core/CommandTarget.h). A stage that cannot go on logs one line and posts
// BroadcastErrorNotifyCmd with its BroadcastError (a camera that does not open, a capture card
// out of step, an encoder too slow, a frame or preview limit reached), and the health rules
// (BroadcastRules) post the connection, speed and restart errors they find. The helpers answer
// bool (true on success) and log once (FrameDump reports its first failure only);
// FrameGrabberCommander::setCurrentThreadNice answers the errno of a refused priority, which its
// caller logs. The one catch is FrameDump's, for a picture too large to convert.
#include "core/BroadcastCodes.h"

#include <functional>
#include <memory>
#include <string>

class CaptureManager;
class Command;
class CommandTarget;
class GlobalMemoryAllocator;
namespace settings {
class QuorvanSettings;
}

struct PipelineEnvironment {
    CommandTarget* root = nullptr;              // where queries are executed
    settings::QuorvanSettings* settings = nullptr;
    GlobalMemoryAllocator* allocator = nullptr; // null: packets make plain buffers
    std::function<BroadcastState()> broadcastState; // the root's state (AudioTest: restarting)
    std::function<bool()> cameraMode;           // the camera source takes part
    std::function<bool()> audioPresent;         // some audio device was found at the start
    std::function<bool()> gameMode;             // game capture replaces the desktop source
    std::function<std::string()> videoSaveFolder; // where recordings go
    std::function<BroadcastError()> broadcastError; // the error the root holds for this start
    // Asks the video encoder of a profile level for a key picture next (any thread).
    std::function<void(int profileLevel)> requestKeyFrame;
    std::shared_ptr<CaptureManager> captureManager; // the root's device facade, for listing devices
    // A preview view of the broadcast window is on screen (any thread); always when missing.
    std::function<bool()> previewShown;
};

void setPipelineEnvironment(PipelineEnvironment environment);
const PipelineEnvironment& pipelineEnvironment();

// Shorthands over the installed environment (false or 0 when a part is missing).
settings::QuorvanSettings* pipelineSettings();
GlobalMemoryAllocator* pipelineAllocator();
// Executes a command at once through the installed root, where the stage that answers it
// lives; nothing happens without a root.
void executeAtPipelineRoot(Command& command);
// Logs that the stage got no buffer for a packet and posts the memory-shortage alert.
void reportNoMemory(const char* stage);
