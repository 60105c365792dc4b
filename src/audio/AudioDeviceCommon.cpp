#include "audio/AudioDeviceCommon.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <string>

#include "audio/alsa/AlsaMessages.h"
#include "audio/pulse/PulseConnection.h"
#include "audio/pulse/UsbDevicePath.h"
#include "core/DebugLog.h"
#include "core/Log.h"
#include "core/tables/StaticTables.h"
#include "os/SystemHelpers.h"

namespace {

bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// Whether the sound server answered at start-up; true until it is asked.
std::atomic<bool> g_soundServerAnswers{true};

} // namespace

bool AudioDeviceCommon::GetAudioDevices(std::vector<AudioDeviceEntry>& out, int dataFlow, int type)
{
    PulseConnection conn;
    if (!conn.connect("Strevix device list")) {
        log("AudioDeviceCommon:: GetAudioDevices MMDeviceEnumerator Failed!");
        return false;
    }
    std::vector<PulseEndpoint> endpoints;
    if (!pulse::listEndpoints(conn, dataFlow == Render, endpoints)) {
        log("AudioDeviceCommon:: GetAudioDevices EnumAudioEndpoints Failed!");
        return false;
    }
    for (const auto& e : endpoints) {
        if (dataFlow == Capture && e.isMonitor)
            continue;
        // these cards' sound is recorded through the card itself
        if ((e.formFactor == "internal" && contains(e.description, "Blackmagic")) || contains(e.description, "Osprey"))
            continue;
        AudioDeviceEntry entry;
        entry.name = e.description;
        entry.id = e.name;
        entry.path = usbDevicePathFromSysfs(e.sysfsPath);
        entry.type = (!entry.path.empty() && tables::findKnownDevice(entry.path.c_str()) != 0) ? AudioDeviceEntry::TypeCameraMic : type;
        out.push_back(entry);
    }
    return true;
}

std::vector<AudioDeviceEntry> AudioDeviceCommon::alsaCaptureDevices()
{
    std::vector<AudioDeviceEntry> out;
    void** hints = nullptr;
    routeAlsaMessagesToLog();
    if (snd_device_name_hint(-1, "pcm", &hints) < 0 || !hints)
        return out;
    for (void** h = hints; *h; ++h) {
        char* name = snd_device_name_get_hint(*h, "NAME");
        char* desc = snd_device_name_get_hint(*h, "DESC");
        char* ioid = snd_device_name_get_hint(*h, "IOID");
        const bool input = !ioid || std::string(ioid) == "Input";
        if (name && input && std::string(name) != "null" && std::string(name) != "default") {
            AudioDeviceEntry e;
            e.id = name;
            std::string d = desc ? desc : name;
            for (char& c : d)
                if (c == '\n')
                    c = ' ';
            e.name = d;
            e.type = AudioDeviceEntry::TypeInput;
            out.push_back(e);
        }
        free(name);
        free(desc);
        free(ioid);
    }
    snd_device_name_free_hint(hints);
    return out;
}

bool AudioDeviceCommon::chooseSoundInterfaces(unsigned timeoutMs)
{
    PulseConnection conn;
    const bool answers = conn.connect("Strevix sound check", timeoutMs);
    if (answers)
        log("AudioDeviceCommon: the sound server answers; its devices are used (PulseAudio)");
    else
        logf1("AudioDeviceCommon: no sound server answers (%s); the ALSA devices are used", conn.lastError());
    g_soundServerAnswers.store(answers);
    return answers;
}

bool AudioDeviceCommon::soundServerSide()
{
    return os::isWindowsVersion6() && g_soundServerAnswers.load();
}

void AudioDeviceCommon::ListAudioSources(std::vector<AudioDeviceEntry>& out)
{
    if (soundServerSide()) {
        out.push_back({"Default input device", AudioDeviceEntry::TypeInput, "101", ""});
        GetAudioDevices(out, Capture, AudioDeviceEntry::TypeInput);
        out.push_back({"Speakers' Audio", AudioDeviceEntry::TypeLoopback, "103", ""});
        return;
    }
    // ALSA offers no loopback of the output, so no speakers' entry is listed here.
    const auto devices = alsaCaptureDevices();
    if (!devices.empty())
        out.push_back({"Default input device", AudioDeviceEntry::TypeInput, "-1", ""});
    for (size_t i = 0; i < devices.size(); ++i) {
        AudioDeviceEntry e = devices[i];
        e.id = std::to_string(i);
        out.push_back(e);
    }
}
