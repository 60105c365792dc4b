#pragma once
// A stand-in audio grabber for the mixer window and its controller: it answers the device
// queries from its own lists, keeps the devices in use as the window creates and deletes
// them, and records every command it is given.
#include "core/AudioDeviceEntry.h"
#include "core/Commands.h"

#include <algorithm>
#include <string>
#include <vector>

struct SentCommand {
    int id;
    int sourceId;
    std::string deviceId;
    bool save;
    double volume;
    bool mute;
    MonoKind mono = MonoSum;
};

struct FakeGrabber {
    std::vector<AudioDeviceEntry> devices;
    std::vector<MixDeviceRecord> inUse;
    std::vector<SentCommand> sent;
    std::vector<Command*> posted;

    ~FakeGrabber()
    {
        for (Command* c : posted)
            delete c;
    }

    void addDevice(const std::string& id, const std::string& name, int type = AudioDeviceEntry::TypeInput)
    {
        AudioDeviceEntry e;
        e.id = id;
        e.name = name;
        e.type = type;
        devices.push_back(e);
    }
    void addInUse(const std::string& id, int sourceId, double volume = 1.0, bool mute = false)
    {
        MixDeviceRecord r;
        r.id = id;
        r.sourceId = sourceId;
        r.volume = volume;
        r.mute = mute;
        // of the kind of its device, as the grabber's records are
        for (const AudioDeviceEntry& e : devices)
            if (e.id == id)
                r.type = e.type;
        inUse.push_back(r);
    }

    void execute(Command& c)
    {
        SentCommand s{c.id(), -1, {}, false, 0.0, false, MonoSum};
        switch (c.id()) {
        case GetAllAudioDevicesCmd::kId: {
            auto& q = static_cast<GetAllAudioDevicesCmd&>(c);
            if (q.devices)
                *q.devices = devices;
            if (q.inUse)
                *q.inUse = inUse;
            return; // queries are not recorded
        }
        case DeleteAudioDeviceCmd::kId: {
            auto& d = static_cast<DeleteAudioDeviceCmd&>(c);
            s.sourceId = d.sourceId;
            s.save = d.save;
            std::erase_if(inUse, [&](const MixDeviceRecord& r) { return r.sourceId == d.sourceId; });
            break;
        }
        case CreateAudioDeviceCmd::kId: {
            auto& d = static_cast<CreateAudioDeviceCmd&>(c);
            s.sourceId = d.sourceId;
            s.deviceId = d.deviceId;
            s.volume = d.volume;
            addInUse(d.deviceId, d.sourceId, d.volume);
            break;
        }
        case SetVolAudioDeviceCmd::kId: {
            auto& d = static_cast<SetVolAudioDeviceCmd&>(c);
            s.sourceId = d.sourceId;
            s.save = d.save;
            s.volume = d.volume;
            s.mute = d.mute;
            break;
        }
        case SetMonoAudioDeviceCmd::kId:
            s.sourceId = static_cast<SetMonoAudioDeviceCmd&>(c).sourceId;
            break;
        case SetMonoModeCmd::kId:
            s.mono = static_cast<SetMonoModeCmd&>(c).mode;
            break;
        case SetVolAudioMixerCmd::kId: {
            auto& d = static_cast<SetVolAudioMixerCmd&>(c);
            s.volume = d.volume;
            s.mute = d.mute != 0;
            break;
        }
        default:
            break;
        }
        sent.push_back(s);
    }

    std::vector<int> ids() const
    {
        std::vector<int> out;
        for (const SentCommand& s : sent)
            out.push_back(s.id);
        return out;
    }
};
