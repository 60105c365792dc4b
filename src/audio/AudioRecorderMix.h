#pragma once

#include <memory>
#include <vector>

#include "audio/AudioRecorderBase.h"
#include "core/AudioDeviceEntry.h"

// The set of recorded devices of a broadcast: one child recorder per selected device, made from
// its entry, started, stopped and set up together. The children deliver their frames straight
// to the registered callback; the set announces each device to the mixer.
class AudioRecorderMix : public AudioRecorderBase {
public:
    struct MixChildEntry {
        std::unique_ptr<AudioRecorderBase> recorder; // null when creation failed
        AudioDeviceEntry entry;
    };
    using MixDeviceRecord = ::MixDeviceRecord;

    AudioRecorderMix();
    ~AudioRecorderMix() override;

    // The recorder the factory makes for an entry (null when there is none for its type):
    // 102 the camera's sound always; with the modern interfaces the sound-server recorder;
    // otherwise ALSA for inputs, and nothing for "none" and for the speakers, which ALSA cannot
    // record (it would record the default microphone instead).
    static std::unique_ptr<AudioRecorderBase> makeRecorder(const AudioDeviceEntry& entry);
    // Whether the factory makes a recorder for the entry.
    static bool recordable(const AudioDeviceEntry& entry);

    // Closes the mixer's channel of a source at once (executed on root) and again behind every
    // command already posted, so an opening posted before it cannot leave the channel open.
    static void closeMixerChannel(CommandTarget& root, int sourceId);

    AudioRecorderBase* CreateDevice(const AudioDeviceEntry* entry, int sourceId, double volume, bool mute, bool mono);
    void DeleteAudioDevice(const std::string& id);
    void DeleteAudioDeviceBySourceId(int sourceId);
    void DeleteAudioDevice(int position);
    void SetDeviceVolume(int sourceId, double volume, bool setMute, bool mute);
    void SetDeviceMono(int sourceId, bool mono);
    void ApplyDeviceSettings(const std::string& id, double volume, bool mute, bool mono);
    bool GetFirstSourceId(int& sourceId);
    // (id, type, source id, recorder present) of every child, in creation order.
    struct ChildInfo {
        AudioDeviceEntry entry;
        bool hasRecorder = false;
        int sourceId = 0;
        double volume = 1.0;
        bool mute = false;
        bool mono = false;
    };
    void GetChildren(std::vector<ChildInfo>& out);
    void GetDeviceRecords(std::vector<MixDeviceRecord>& out);
    void SetDevicePresent(const std::string& id, int sourceId, bool present);

    void setMasterVolumeMode(bool on) { m_masterVolumeMode = on; }
    void setQuietStop(bool on) { m_quietStop = on; }
    bool started() const { return m_mixStarted; }
    // How many chosen devices the last Start tried to open. Start fails when none opened: with
    // none tried nothing was chosen, and the user is told so from here; with some tried, they
    // could not be opened, which the caller reports.
    int triedDevices() const { return m_tried; }

    bool Init() override;
    bool Start() override;
    bool Stop() override;
    bool Destroy() override;
    bool PrepStart() override;
    bool PrepStop() override;
    bool SetFormat(int rate, int format, int channels) override;
    void SetCallback(void* user, FrameCallback callback) override;

private:
    void deleteChild(size_t index, const char* what);
    void disableInMixer(int sourceId);
    void UpdateRecordVolume(const std::string& id, int sourceId, double volume, bool mute);
    void UpdateRecordMono(const std::string& id, int sourceId, bool mono);
    void logChild(const char* format, size_t i, const MixChildEntry& c);

    Mutex m_listLock;
    std::vector<std::unique_ptr<MixChildEntry>> m_children;
    std::vector<MixDeviceRecord> m_records;
    bool m_masterVolumeMode = false;
    bool m_mixStarted = false;
    bool m_quietStop = false;
    int m_tried = 0;
};
