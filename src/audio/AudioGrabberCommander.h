#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/AudioDeviceEntry.h"
#include "core/BroadcastCodes.h"
#include "core/CommandTarget.h"
#include "core/GuiAnswer.h"
#include "os/Event.h"
#include "os/Mutex.h"

class AudioDevicesChangedCmd;
class AudioGrabberStopForSettingCmd;
class AudioMixSetCmd;
class BroadcastingModeCmd;
class CreateAudioDeviceCmd;
class DisplayDebugInfoCmd;
class GetAllAudioDeviceCountCmd;
class SaveAudioMixerDevicesCmd;
class SelectedDeviceChangedCmd;
class SetMonoAudioDeviceCmd;
class ShowAudioMixerCmd;
class StartAudioPacketInMainThreadCmd;
class StopAudioPacketInMainThreadCmd;
class StopBroadcastBreakSourceCmd;
class StopBroadcastFinishedCmd;
class UpdateMasterVolAudioCmd;

class AudioDetectWindow;
class AudioNullPlay;
class AudioFrame;
class AudioGrabberStartForSettingCmd;
class AudioRecorderMix;
class AudioRecordingCaptureManagerEnableCheckCmd;
class DeleteAudioDeviceCmd;
class GetAllAudioDevicesCmd;
class GetAudioDeviceListCmd;
class MixerCommander;
class PacketQueue;
class PreviewAudioCommander;
class SetVolAudioDeviceCmd;
struct SavedAudioDevice;

// The audio source of the pipeline: owns the recorded devices (one recorder set), collects the
// frames they deliver on their threads into one queue and hands them on at every tick on output
// pin 1. Devices start and stop on the GUI thread while the pipeline thread that carries the
// Start or Stop marker waits, bounded by the start/stop time-out. When every device is silent
// for more than a second, silent fillers keep the stages behind fed. Markers go back on
// output pin 1 with the frames.
//
// The audio test of the mixer window runs the devices without a broadcast through children of
// its own: a frame grabber paces it, the camera source (borrowed) passes the ticks, and the
// frames go through a mixer and a monitoring stage into a sink:
//   grabber 2 -> frame grabber 0 -> camera source 2, camera source 3 and 1 -> grabber 0,
//   grabber 1 -> mixer 1 -> preview 0 -> sink 1.
// The frame grabber and the sink come from the installed AudioTestStages.
class AudioGrabberCommander : public CommandTarget {
public:
    explicit AudioGrabberCommander(CommandTarget* parent, const std::string& name = "AudioGrabberCommander");
    ~AudioGrabberCommander() override;

    // Frames and markers leave on AudioPin; the audio test's own frame grabber is started and
    // stopped through TestClockOut. What the test expects of the camera source it borrows: the
    // clock's ticks come in on CameraTicksIn and go back on CameraTicksOut and its picture pin.
    enum Pin : int { TestClockOut = 2 };
    enum BorrowedCameraPin : int { CameraTicksIn = 2, CameraPicturesOut = 1, CameraTicksOut = 3 };

    void initialize() override;

    struct Handled;
    void on(const StopBroadcastBreakSourceCmd&);
    void on(StopBroadcastFinishedCmd& c);
    void on(const ShowAudioMixerCmd& c);
    void on(const CreateAudioDeviceCmd& c);
    void on(const DeleteAudioDeviceCmd& c);
    void on(const SetVolAudioDeviceCmd& c);
    void on(const SetMonoAudioDeviceCmd& c);
    void on(const UpdateMasterVolAudioCmd&);
    void on(GetAllAudioDevicesCmd& c);
    void on(AudioGrabberStartForSettingCmd& c);
    void on(AudioGrabberStopForSettingCmd& c);
    void on(GetAllAudioDeviceCountCmd& c);
    void on(GetAudioDeviceListCmd& c);
    void on(const BroadcastingModeCmd& c);
    void on(const StartAudioPacketInMainThreadCmd&);
    void on(const StopAudioPacketInMainThreadCmd&);
    void on(const SaveAudioMixerDevicesCmd&);
    void on(const AudioMixSetCmd& c);
    void on(AudioRecordingCaptureManagerEnableCheckCmd& c);
    void on(const DisplayDebugInfoCmd& c);
    void on(const AudioDevicesChangedCmd&);
    void on(const SelectedDeviceChangedCmd&);

    void ReceivePacket(Packet* packet, int inPin) override;
    void ReceiveCommandPacket(CommandPacket* packet, int inPin) override;
    void onThreadsStopping() override;
    void OnStartCommandPacket(CommandPacket* packet) override;
    void OnStopCommandPacket() override;
    void AddPacket(Packet* packet) override;
    bool getStateFlag() override { return m_sourceLog; }

    void StartBroadcast();
    void StopBroadcast();

    // Device lists.
    void loadSourceList();
    // The device choice saved by the mixer; empty (and logged) when there is none or it is damaged.
    std::vector<SavedAudioDevice> savedDevices();
    // How many sources a show started now would record.
    int selectedSourceCount();
    void loadAudioDevices(int& counter, const std::string& skip1, const std::string& skip2, bool applyOnly);
    void saveAudioDevices();
    // New default devices after a change of the system's devices or of the capture device.
    void reselectDevices();
    static int findDeviceIndex(const std::vector<AudioDeviceEntry>& list, const std::string& id);
    static int findCameraMicrophone(const std::vector<AudioDeviceEntry>& list, const std::string& capturePath);

    // The recorder set's frame callback.
    static bool onRecordedFrame(void* user, AudioFrame* frame);

    // Without a settings root: the start/stop wait and whether any audio device is present.
    void setStartStopTimeout(int ms) { m_timeout = ms; }
    void setAudioDevicePresent(bool present) { m_devicePresent = present; }
    // Replaces the endpoint enumeration (tests give fixed lists).
    void setDeviceLister(std::function<void(std::vector<AudioDeviceEntry>&)> lister) { m_lister = std::move(lister); }

    // The selected video capture device, when it carries sound: its friendly name and path.
    // The camera source installs it; without one no capture-device sound is offered.
    using CaptureDeviceQuery = std::function<bool(std::string& name, std::string& path)>;
    void setCaptureDeviceQuery(CaptureDeviceQuery query) { m_captureQuery = std::move(query); }

    int queueLength() const;
    bool inTestMode() const { return m_testMode; }
    MixerCommander* testMixer() { return m_mixer.get(); }
    PreviewAudioCommander* testPreview() { return m_preview.get(); }
    int fillerCount() const { return m_fillerCount; }
    bool isRecording() const { return m_recording; }
    AudioRecorderMix* recorderSet() { return m_recorders.get(); }
    const std::vector<AudioDeviceEntry>& allDevices() const { return m_allDevices; }

private:
    void newRecorderSet();
    // Whether an input of the running set is present now (m_inputInMix); logged when it changes.
    void noteInputsInTheMix();
    void createDevice(const std::string& id, int sourceId, bool start, double volume, bool mute, bool mono);
    AudioFrame* takeFrame();
    // endAt >= 0: the sound after that time (on the devices' clock) is cut away.
    int drain(int maxFrames, double endAt = -1.0);
    static bool cutAt(AudioFrame& frame, double endAt);
    // At the stop: hands on what the devices still deliver until the sound of every source that
    // has sent any reaches the moment the pictures ended, for kLastPictureSoundWaitMs at most,
    // and none of the sound after that moment (a late device may deliver much at once).
    void drainUntilTheSoundReachesTheBreak();
    bool soundReaches(double time);
    void sendFiller();
    void noteDeviceType(int sourceId, int type);
    void deviceChanged();
    void answerAllDevices(GetAllAudioDevicesCmd& command);
    // The mixer's edits of one device: removed, or its volume (and mute, mono) set.
    void deleteDevice(const DeleteAudioDeviceCmd& command);
    void setDeviceVolume(const SetVolAudioDeviceCmd& command);
    // The camera's or the screen's device list.
    void answerDeviceList(GetAudioDeviceListCmd& command);
    // The capture device's own sound among the recorders: its source id, -1 when none.
    void answerCaptureDeviceAudio(AudioRecordingCaptureManagerEnableCheckCmd& command);
    bool hasDevice(const std::string& id);
    void startTestMode(const AudioGrabberStartForSettingCmd& command);
    void stopTestMode();
    void endTestMode();
    void connectTestWiring();
    void disconnectTestWiring();

    bool m_recording = false;
    std::atomic<bool> m_testMode{false};
    bool m_sourceLog = false;
    std::atomic<bool> m_debugDisplay{false};
    std::atomic<int> m_lastShownQueue{-1};
    std::unique_ptr<PacketQueue> m_queue;
    double m_lastSendTime = 0.0;
    Mutex m_queueLock;
    Mutex m_testLock;
    Mutex m_recorderLock;
    Mutex m_listLock;
    std::vector<AudioDeviceEntry> m_cameraList, m_screenList;
    int m_cameraIndex = -1, m_screenIndex = -1;
    // source_log, frames_per_second, encode_only_x_frames, effect_mode, device_rate before the test
    struct SavedTestSettings {
        bool sourceLog = false;
        double framesPerSecond = 0.0;
        int encodeOnlyXFrames = 0;
        int effectMode = 0;
        bool deviceRate = false;
    } m_savedTest;
    GuiAnswer m_deviceAnswer; // the GUI thread's start or stop of the recorders
    int m_timeout = 30000;
    std::atomic<double> m_timeOffset{0.0};
    double m_lastFlushedTime = 0.0;
    // the audio test's own stages (the frame grabber and the sink only when installed)
    std::unique_ptr<MixerCommander> m_mixer;
    std::unique_ptr<CommandTarget> m_frameGrabber;
    std::unique_ptr<CommandTarget> m_sink;
    std::unique_ptr<PreviewAudioCommander> m_preview;
    CommandTarget* m_cameraSource = nullptr;
    int m_tickCount = 0;
    int m_fillerCount = 0;
    bool m_mixerWindowOpen = false;
    bool m_deviceChangePending = false;
    // The devices stamp their frames on elapsedMs(), not on the commander tree's clock: the
    // moment the sources stopped taking pictures, and the latest frame time kept after it
    // (kStopTimePointAfterBreakMs later). -1: no stop under way. Guarded by m_queueLock.
    static constexpr double kStopTimePointAfterBreakMs = 1500.0;
    double m_breakTime = -1.0;
    double m_stopTimePoint = -1.0;
    // A device hands its sound on in fragments (some 100 ms each, later on a loaded machine):
    // the stop waits this long at most for the part up to the last picture.
    static constexpr int kLastPictureSoundWaitMs = 1500;
    static constexpr int kMaxSources = 32; // as many as the mixer has channels
    // Where each source's recorded sound ends, on the devices' clock, for the sources that have
    // sent any since the start. Guarded by m_queueLock.
    bool m_soundSeen[kMaxSources] = {};
    double m_soundEnd[kMaxSources] = {};
    Event m_soundArrived;
    std::unique_ptr<AudioRecorderMix> m_recorders;
    std::vector<AudioDeviceEntry> m_allDevices;
    std::unique_ptr<AudioDetectWindow> m_detect;
    std::unique_ptr<AudioNullPlay> m_nullPlayer;
    bool m_autoMix = false;
    std::atomic<BroadcastingMode> m_broadcastingMode{BroadcastingMode::Screen};
    bool m_devicePresent = true;
    // the same for the audio test, from the grabber's own lists when the test starts
    bool m_testDevicesPresent = false;
    // loopback sources by source id: muted by the automatic mix in camera mode, while an input
    // is in the mix (m_inputInMix, anInputIsInTheMix of the set's records)
    std::atomic<bool> m_isLoopback[32] = {};
    std::atomic<bool> m_inputInMix{false};
    std::function<void(std::vector<AudioDeviceEntry>&)> m_lister;
    CaptureDeviceQuery m_captureQuery;
};
