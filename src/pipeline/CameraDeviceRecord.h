#pragma once
// One capture device of the camera source: its picture queue and the state of its delivery.
#include "core/PictureSourceWatch.h"
#include "os/Event.h"
#include "os/Mutex.h"
#include "pipeline/FrameRateConvertor.h"

#include <memory>
#include <string>

class CaptureManager;
class CommandTarget;
class PacketQueue;

struct CameraDeviceRecord {
    CameraDeviceRecord();
    std::shared_ptr<PacketQueue> queue;
    std::shared_ptr<Event> frameEvent;
    std::shared_ptr<CaptureManager> device;
    std::shared_ptr<Mutex> intervalMutex;
    std::shared_ptr<FrameRateConvertor> convertor;
    // Whether the device gives new pictures (its placeholder is none), while it is asked to.
    std::shared_ptr<PictureSourceWatch> watch;
    std::string deviceId;
    std::string deviceConfig;
    int width = 0, height = 0;
    double frameRate = 30.0;
    CommandTarget* audioTarget = nullptr;
    int audioSourceId = -1;
    int leftChannel = 0, rightChannel = 1;
    bool mono = false;
    int volume = 1000;
    bool mute = false;
    int lostState = 0; // 0 delivering, 1 lost, 2 being restarted
    double startTime = 0, lastSendTime = 0;
    double dropFactor = 0, dropCredit = 0;
    int framesSent = 0;
    bool rateReduced = false;
    bool paused = false;
    int deviceDropped = -1, devicePassed = -1;
    int droppedBase = -1, passedBase = -1;
    double interval = 0; // under intervalMutex
    double lastPictureTime = 0;
    bool deinterlace = false;
};
