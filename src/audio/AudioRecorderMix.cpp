#include "audio/AudioRecorderMix.h"

#include <cstdlib>

#include "audio/AudioDeviceCommon.h"
#include "audio/AudioEnvironment.h"
#include "audio/AudioRecorderDV.h"
#include "audio/AudioRecorderMMSystem.h"
#include "audio/AudioRecorderWAS.h"
#include "core/CommandTarget.h"
#include "core/Commands.h"
#include "core/DebugLog.h"
#include "core/Log.h"
#include "core/SampleFormat.h"

AudioRecorderMix::AudioRecorderMix() = default;

AudioRecorderMix::~AudioRecorderMix()
{
    log("AudioRecorderMix: ~AudioRecorderMix()");
    DeleteAudioDevice(-1);
    m_records.clear();
}

bool AudioRecorderMix::recordable(const AudioDeviceEntry& entry)
{
    return entry.type == AudioDeviceEntry::TypeCaptureDevice || AudioDeviceCommon::soundServerSide() ||
           (entry.type != AudioDeviceEntry::TypeNone && entry.type != AudioDeviceEntry::TypeLoopback);
}

std::unique_ptr<AudioRecorderBase> AudioRecorderMix::makeRecorder(const AudioDeviceEntry& entry)
{
    if (!recordable(entry))
        return nullptr;
    if (entry.type == AudioDeviceEntry::TypeCaptureDevice)
        return std::make_unique<AudioRecorderDV>();
    if (AudioDeviceCommon::soundServerSide())
        return std::make_unique<AudioRecorderWAS>();
    auto rec = std::make_unique<AudioRecorderMMSystem>();
    rec->SetDeviceIndex(entry.id == "-1" ? -1 : std::atoi(entry.id.c_str()));
    return rec;
}

void AudioRecorderMix::logChild(const char* format, size_t i, const MixChildEntry& c)
{
    logf5(format, static_cast<int>(i), c.recorder ? c.recorder->sourceId() : -1, c.entry.type, c.entry.id, c.entry.name);
}

void AudioRecorderMix::closeMixerChannel(CommandTarget& root, int sourceId)
{
    DisableAudioDeviceMixerCmd now(sourceId);
    root.execCommand(&now);
    // The opening is posted: one still on its way would open the channel again behind this
    // closing, and the mixer would then wait on a silent channel, holding every source's sound
    // back by its overflow depth (seconds), and the pictures with it. The posted closing lands
    // after it.
    CommandTarget::post(new DisableAudioDeviceMixerCmd(sourceId));
}

void AudioRecorderMix::disableInMixer(int sourceId)
{
    if (m_quietStop || !m_target)
        return;
    closeMixerChannel(*m_target->root(), sourceId);
}

AudioRecorderBase* AudioRecorderMix::CreateDevice(const AudioDeviceEntry* entry, int sourceId, double volume, bool mute,
                                                  bool mono)
{
    if (!entry)
        return nullptr;
    std::unique_ptr<AudioRecorderBase> rec = makeRecorder(*entry);
    if (!rec) {
        log("AudioRecorderMix: Create device NULL");
        logf1("AudioRecorderMix: ERROR create audio devise (source_id = %d)", sourceId);
    } else {
        const char* kind = rec->kind() == KindCamera ? "AudioRecorderDV"
                           : rec->kind() == KindWasapi ? "AudioRecorderWAS"
                                                       : "AudioRecorderMMSystem";
        logf2("AudioRecorderMix: Create device %s (source_id = %d)", kind, sourceId);
        MixDeviceRecord record;
        record.id = entry->id;
        record.name = entry->name;
        record.type = entry->type;
        record.sourceId = sourceId;
        record.volume = volume;
        record.mute = mute;
        record.mono = mono;
        m_records.push_back(record);
        rec->setSourceId(sourceId);
        CommandTarget::post(new EnableAudioDeviceMixerCmd(sourceId));
        rec->SetTarget(m_target);
        rec->SetDeviceId(entry->id);
        rec->SetDeviceType(entry->type);
        rec->SetFrameRate(m_frameRate);
        rec->SetVolume(volume);
        if (m_masterVolumeMode)
            rec->SetEndpointVolume(static_cast<float>(volume / audio_env::masterGain));
        rec->SetMute(mute);
        rec->SetMono(mono);
        rec->SetSourceLog(m_sourceLog);
    }
    auto child = std::make_unique<MixChildEntry>();
    child->recorder = std::move(rec);
    child->entry = *entry;
    AudioRecorderBase* made = child->recorder.get();
    MutexLocker lock(m_listLock);
    m_children.push_back(std::move(child));
    return made;
}

void AudioRecorderMix::deleteChild(size_t index, const char* what)
{
    MixChildEntry& c = *m_children[index];
    if (c.recorder) {
        const int sid = c.recorder->sourceId();
        logf3(what, sid, c.entry.id, c.entry.name);
        for (auto it = m_records.begin(); it != m_records.end(); ++it)
            if (it->id == c.entry.id && it->sourceId == sid) {
                m_records.erase(it);
                break;
            }
        disableInMixer(sid);
        c.recorder.reset();
    }
    m_children.erase(m_children.begin() + static_cast<long>(index));
}

void AudioRecorderMix::DeleteAudioDevice(const std::string& id)
{
    MutexLocker lock(m_listLock);
    for (size_t i = 0; i < m_children.size(); ++i)
        if (m_children[i]->entry.id == id) {
            deleteChild(i, "AudioRecorderMix:DeleteAudioDevice (source_id = %d)(id = %s)(name = %s)");
            return;
        }
}

void AudioRecorderMix::DeleteAudioDeviceBySourceId(int sourceId)
{
    MutexLocker lock(m_listLock);
    for (size_t i = 0; i < m_children.size(); ++i)
        if (m_children[i]->recorder && m_children[i]->recorder->sourceId() == sourceId) {
            deleteChild(i, "AudioRecorderMix:DeleteAudioDeviceBySourceId (source_id = %d)(id = %s)(name = %s)");
            return;
        }
}

void AudioRecorderMix::DeleteAudioDevice(int position)
{
    MutexLocker lock(m_listLock);
    log("AudioRecorderMix: DeleteAudioDevice() enter");
    if (position == -1) {
        while (!m_children.empty())
            deleteChild(0, "AudioRecorderMix:DeleteAudioDevice (source_id = %d)(id = %s)(name = %s)");
    } else if (position >= 0 && static_cast<size_t>(position) < m_children.size()) {
        deleteChild(static_cast<size_t>(position), "AudioRecorderMix:DeleteAudioDevice (source_id = %d)(id = %s)(name = %s)");
    }
    log("AudioRecorderMix: DeleteAudioDevice() leave");
}

void AudioRecorderMix::UpdateRecordVolume(const std::string& id, int sourceId, double volume, bool mute)
{
    for (auto& r : m_records)
        if (r.id == id && (sourceId == -1 || r.sourceId == sourceId)) {
            r.volume = volume;
            r.mute = mute;
            return;
        }
}

void AudioRecorderMix::UpdateRecordMono(const std::string& id, int sourceId, bool mono)
{
    for (auto& r : m_records)
        if (r.id == id && (sourceId == -1 || r.sourceId == sourceId)) {
            r.mono = mono;
            return;
        }
}

void AudioRecorderMix::SetDevicePresent(const std::string& id, int sourceId, bool present)
{
    for (auto& r : m_records)
        if (r.id == id && r.sourceId == sourceId) {
            r.present = present;
            return;
        }
}

void AudioRecorderMix::SetDeviceVolume(int sourceId, double volume, bool setMute, bool mute)
{
    for (auto& c : m_children) {
        AudioRecorderBase* r = c->recorder.get();
        if (!r || (sourceId != -1 && r->sourceId() != sourceId))
            continue;
        if (setMute && r->GetMute() != mute)
            r->SetMute(mute);
        r->SetVolume(volume);
        if (m_masterVolumeMode)
            r->SetEndpointVolume(static_cast<float>(volume / audio_env::masterGain));
        UpdateRecordVolume(c->entry.id, r->sourceId(), volume, r->GetMute());
        if (sourceId != -1)
            return;
    }
}

void AudioRecorderMix::SetDeviceMono(int sourceId, bool mono)
{
    for (auto& c : m_children) {
        AudioRecorderBase* r = c->recorder.get();
        if (!r || (sourceId != -1 && r->sourceId() != sourceId))
            continue;
        r->SetMono(mono);
        UpdateRecordMono(c->entry.id, r->sourceId(), mono);
        if (sourceId != -1)
            return;
    }
}

void AudioRecorderMix::ApplyDeviceSettings(const std::string& id, double volume, bool mute, bool mono)
{
    for (auto& c : m_children)
        if (c->recorder && c->entry.id == id) {
            c->recorder->SetVolume(volume);
            c->recorder->SetMute(mute);
            c->recorder->SetMono(mono);
            UpdateRecordVolume(id, -1, volume, mute);
            UpdateRecordMono(id, -1, mono);
            return;
        }
}

bool AudioRecorderMix::GetFirstSourceId(int& sourceId)
{
    MutexLocker lock(m_listLock);
    if (m_children.empty())
        return false;
    sourceId = m_children.front()->recorder ? m_children.front()->recorder->sourceId() : 0;
    return true;
}

void AudioRecorderMix::GetChildren(std::vector<ChildInfo>& out)
{
    MutexLocker lock(m_listLock);
    out.clear();
    for (auto& c : m_children) {
        ChildInfo info;
        info.entry = c->entry;
        info.hasRecorder = c->recorder != nullptr;
        if (c->recorder) {
            info.sourceId = c->recorder->sourceId();
            info.volume = c->recorder->GetVolume();
            info.mute = c->recorder->GetMute();
            info.mono = c->recorder->GetMono();
        }
        out.push_back(info);
    }
}

void AudioRecorderMix::GetDeviceRecords(std::vector<MixDeviceRecord>& out) { out = m_records; }

bool AudioRecorderMix::Init()
{
    AudioRecorderBase::Init();
    for (size_t i = 0; i < m_children.size();) {
        AudioRecorderBase* r = m_children[i]->recorder.get();
        if (r && !r->Init()) {
            log("AudioRecorderMix: audio_recorder error Init()");
            DeleteAudioDevice(m_children[i]->entry.id);
            log("AudioRecorderMix: Destroy m_audio_recorder");
            continue; // the next child took this place
        }
        ++i;
    }
    return true;
}

bool AudioRecorderMix::Start()
{
    log("AudioRecorderMix: Start()");
    m_quietStop = false;
    if (m_target) {
        AudioMixerSettingsCmd settings;
        m_target->root()->execCommand(&settings);
    }
    int started = 0;
    m_tried = 0;
    for (size_t i = 0; i < m_children.size(); ++i) {
        MixChildEntry& c = *m_children[i];
        if (!c.recorder)
            continue;
        ++m_tried;
        const int sid = c.recorder->sourceId();
        CommandTarget::post(new EnableAudioDeviceMixerCmd(sid));
        if (c.recorder->Start()) {
            SetDevicePresent(c.entry.id, sid, true);
            logChild("AudioRecorderMix: AUDIO(%i) started. (source_id = %i)(dev_type = %i)(dev_id = %s)(name = %s)", i, c);
            ++started;
        } else {
            logChild("AudioRecorderMix: AUDIO(%i) NOT started. (source_id = %i)(dev_type = %i)(dev_id = %s)(name = %s)", i, c);
            if (m_target)
                closeMixerChannel(*m_target->root(), sid);
            SetDevicePresent(c.entry.id, sid, false);
        }
    }
    if (started == 0 && m_tried > 0)
        return false; // devices were chosen and none opened: the grabber reports it as such
    if (started == 0) {
        auto* box = new MessageBoxCmd;
        box->text = QString("There are currently no audio channels selected for recording.||You need to have at least one "
                            "audio channel selected.||You can add audio channels through the settings.");
        box->title = QString("Zelmora Strevix");
        box->kind = MessageBoxKind::Ok;
        box->simple = true;
        CommandTarget::post(box);
        return false;
    }
    AudioRecorderBase::Start();
    m_mixStarted = true;
    return true;
}

bool AudioRecorderMix::Stop()
{
    for (size_t i = 0; i < m_children.size(); ++i) {
        MixChildEntry& c = *m_children[i];
        if (!c.recorder)
            continue;
        disableInMixer(c.recorder->sourceId());
        if (c.recorder->Stop())
            logChild("AudioRecorderMix: AUDIO(%i) stoped. (source_id = %i)(dev_type = %i)(dev_id = %s)(name = %s)", i, c);
        else
            logChild("AudioRecorderMix: AUDIO(%i) NOT stoped. (source_id = %i)(dev_type = %i)(dev_id = %s)(name = %s)", i, c);
    }
    AudioRecorderBase::Stop();
    m_mixStarted = false;
    return true;
}

bool AudioRecorderMix::PrepStart()
{
    for (size_t i = 0; i < m_children.size(); ++i)
        if (m_children[i]->recorder && !m_children[i]->recorder->PrepStart())
            logChild("AudioRecorderMix: AUDIO(%i) NOT PrepStart. (source_id = %i)(dev_type = %i)(dev_id = %s)(name = %s)", i,
                     *m_children[i]);
    return true;
}

bool AudioRecorderMix::PrepStop()
{
    for (size_t i = 0; i < m_children.size(); ++i)
        if (m_children[i]->recorder && !m_children[i]->recorder->PrepStop())
            logChild("AudioRecorderMix: AUDIO(%i) NOT PrepStop. (source_id = %i)(dev_type = %i)(dev_id = %s)(name = %s)", i,
                     *m_children[i]);
    return true;
}

bool AudioRecorderMix::Destroy()
{
    log("AudioRecorderMix::Destroy()");
    {
        MutexLocker lock(m_listLock);
        for (size_t i = 0; i < m_children.size(); ++i)
            if (m_children[i]->recorder && !m_children[i]->recorder->Destroy())
                logChild("AudioRecorderMix: AUDIO(%i) Error Destroy. (source_id = %i)(dev_type = %i)(dev_id = %s)(name = %s)",
                         i, *m_children[i]);
    }
    return AudioRecorderBase::Destroy();
}

bool AudioRecorderMix::SetFormat(int rate, int format, int channels)
{
    MutexLocker lock(m_listLock);
    for (auto& c : m_children)
        if (c->recorder && !c->recorder->SetFormat(rate, format, channels))
            logf3("AudioRecorderMix: audio_recorder error SetFormat(%i, %i, %s)", rate, channels, sampleFormatName(format));
    return true;
}

void AudioRecorderMix::SetCallback(void* user, FrameCallback callback)
{
    MutexLocker lock(m_listLock);
    for (auto& c : m_children)
        if (c->recorder)
            c->recorder->SetCallback(user, callback);
}
