#pragma once
// The hub between the frame grabber and the processor chain: hands each tick to the running
// sources, fixes the broadcast's zero time on the first frame of every awaited video source,
// rebases every time stamp to it, rejects frames that go back in time and forwards video on
// out 3 (desktop or game) and out 4 (camera) and audio on out 5.
#include "core/BroadcastCodes.h"
#include "core/CommandTarget.h"
#include "os/Mutex.h"

#include <cstdio>
#include <deque>
#include <functional>

class BroadcastingModeCmd;
class CameraFirstFrameTimeCmd;
class FindCameraSourceCommanderCmd;
class RestartAudioDevicesCmd;
class StartSourceCmd;
class StopSourceCmd;

class SourceCommander : public CommandTarget {
public:
    static constexpr CommanderKind kKind = CommanderKind::Source;
    static constexpr int kSourceIds = 64;
    static constexpr int kDesktopId = 31;
    // Without a broadcasting mode the zero time is fixed once this much media time has passed
    // since the first video frame, and at most this many packets are held until then.
    static constexpr double kZeroTimeWaitMs = 3000.0;
    static constexpr std::size_t kMaxHeldPackets = 512;

    // In: the media of the screen source (desktop or game), the camera and the sound, and the
    // frame clock's markers; out: the same media, rebased, and each source's copy of the markers.
    enum Pin : int {
        ScreenIn = 0,
        CameraIn = 1,
        AudioIn = 2,
        ScreenOut = 3,
        CameraOut = 4,
        AudioOut = 5,
        ScreenControl = 6,
        CameraControl = 7,
        AudioControl = 8,
        ClockIn = 9,
    };
    // What the hub expects of a source: the markers come in on its pin 0; a screen source
    // (desktop or game) sends on its pin 2, the camera and the sound on their pin 1.
    enum SourcePin : int { SourceControlIn = 0, ScreenSourceOut = 2, CameraSourceOut = 1, AudioSourceOut = 1 };

    // The four sources, owned by the hub; any may be null (not built into this program).
    struct Sources {
        CommandTarget* desktop = nullptr;
        CommandTarget* camera = nullptr;
        CommandTarget* audio = nullptr;
        CommandTarget* game = nullptr;
    };
    using SourceFactory = std::function<Sources(SourceCommander*)>;
    // The broadcast facts copied at each start.
    struct Flags {
        bool cameraEnabled = false;
        bool audioEnabled = false;
        bool gameMode = false;
    };

    SourceCommander(CommandTarget* parent, const std::string& name, const SourceFactory& makeSources);
    ~SourceCommander() override;

    void initialize() override;

    struct Handled;
    void on(const CameraFirstFrameTimeCmd&);
    void on(const StartSourceCmd& c);
    void on(const StopSourceCmd& c);
    void on(const BroadcastingModeCmd& c);
    void on(const RestartAudioDevicesCmd&);
    void on(FindCameraSourceCommanderCmd& c);

    void ReceivePacket(Packet* packet, int inPin) override;
    void ReceiveCommandPacket(CommandPacket* packet, int inPin) override;
    void OnStopCommandPacket() override;
    void OnStartCommandPacket(CommandPacket* packet) override;

    // Where the start flags come from (the installed environment unless given).
    void setFlagsSource(std::function<Flags()> source) { m_flagsSource = std::move(source); }

    double zeroTime() const { return m_zeroTime; }
    std::size_t heldPackets();
    const Sources& sources() const { return m_sources; }

private:
    // Which of the camera and the desktop have been started (or stopped).
    void markSources(VideoSources sources, bool start);
    void connectPins();
    void disconnectPins();
    void fanOutTick(CommandPacket* tick);
    void sendSourcePacket(Packet* packet, int inPin);
    void fixZeroTime(double zero, int inPin, Packet* frame);
    void holdPacket(Packet* packet);
    static int clampId(int id, bool logIt);
    void restartAudioDevices();

    Sources m_sources;
    Flags m_flags;
    bool m_cameraStarted = false;
    bool m_desktopStarted = false;
    bool m_broadcasting = false;
    double m_zeroTime = -1.0;
    double m_firstVideoTime = -1.0;
    std::FILE* m_performanceFile = nullptr;
    int m_performanceRow = 0;
    double m_lastAudio[kSourceIds];
    double m_lastVideo[kSourceIds];
    bool m_ready[kSourceIds];
    int m_awaitedCameras = 0;
    std::deque<Packet*> m_held;
    // Video arrives on the grabber's thread, audio on the audio grabber's: one at a time here.
    Mutex m_mutex;
    std::function<Flags()> m_flagsSource;
};
