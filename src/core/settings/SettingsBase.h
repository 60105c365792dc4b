#pragma once

#include "core/settings/HotKeyEntry.h"
#include "core/settings/SettingKinds.h"
#include "core/settings/XMLManager.h"
#include "os/Keyring.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace os {
class Keyring;
}

namespace settings {

// One section of one settings file: text and typed access by key, lists, keyed records, the
// file's version text and a modified flag. Every section of a file shares one document; its
// accessors may be called from any thread.
//
// The keys of the catalogue (SettingsKeys.def) each have a reading and a writing accessor.
// Secret keys (the account password and the second ingest point's login) live in the system
// keyring, never in the file; a file that still holds one is cleaned on load.
class SettingsBase {
public:
    SettingsBase();
    virtual ~SettingsBase();
    SettingsBase(const SettingsBase&) = delete;
    SettingsBase& operator=(const SettingsBase&) = delete;

    virtual void init(const std::string& path, const std::string& section);
    virtual void load();
    virtual void reload();
    // Writes the file. The modified flag is cleared only when the write succeeded.
    virtual bool save();
    virtual bool tryGetText(std::string& out, const std::string& key);
    virtual void getText(std::string& out, const std::string& key);
    virtual void setText(const std::string& key, const std::string& value);
    virtual void setTextQuiet(const std::string& key, const std::string& value);
    virtual void getTextWhere(std::string& out, const std::string& list, const std::string& item,
                              const std::string& idKey, const std::string& id, const std::string& key);
    virtual NodePtr findItemIn(const NodePtr& node, const std::string& path, const std::string& item,
                               const std::string& idKey, const std::string& id);
    virtual NodePtr findItem(const std::string& list, const std::string& item, const std::string& idKey,
                             const std::string& id);
    virtual NodePtr findNestedItem(const std::string& list, const std::string& item, const std::string& idKey,
                                   const std::string& id, const std::string& path, const std::string& item2,
                                   const std::string& idKey2, const std::string& id2);
    virtual NodeSetPtr selectNestedNodes(const std::string& list, const std::string& item,
                                         const std::string& idKey, const std::string& id,
                                         const std::string& path, const std::string& name);
    virtual std::string getNestedText(const std::string& list, const std::string& item, const std::string& idKey,
                                      const std::string& id, const std::string& path, const std::string& item2,
                                      const std::string& idKey2, const std::string& id2, const std::string& key);
    virtual void setTextWhere(const std::string& list, const std::string& item, const std::string& idKey,
                              const std::string& id, const std::string& key, const std::string& value);
    virtual void copyFrom(SettingsBase& other);
    virtual std::string version() const;
    virtual bool isModified() const;
    virtual void setModified();

    const std::string& filePath() const { return m_path; }
    const std::string& section() const { return m_section; }
    const DocumentPtr& document() const { return m_doc; }

    std::string getValue(const std::string& key);
    bool getBool(const std::string& key, bool def);
    int getInt(const std::string& key, int def);
    double getDouble(const std::string& key, double def);
    std::string getString(const std::string& key, const std::string& def);
    std::vector<std::string> getValueList(const std::string& path, const std::string& name);
    void setList(const std::string& list, const std::string& item, const std::vector<std::string>& values);

    // The keyring of the secret keys; the process default unless one is given.
    void setKeyring(std::shared_ptr<os::Keyring> keyring);
    // Whether the keyring of the secret keys would store one (see os::Keyring::storable).
    os::Keyring::Status secretsStorable();
    // Holds a secret or credential key's value (the password, the user name) for the rest of
    // the run only, never written to the file nor the keyring (a login the user did not ask to
    // remember); reads give it until the key is set again.
    void keepForSession(const std::string& key, const std::string& value);
    // Forgets what keepForSession holds for the key: reads go to the file or the keyring again.
    static void dropSessionValue(const std::string& key);

    // ---- the key catalogue
#define STREVIX_SETTING(Get, Set, key, sections, Type, Read, Write, Def) \
    SettingValue<SettingType::Type> Get();                              \
    void Set(const SettingValue<SettingType::Type>& value);
#include "core/settings/SettingsKeys.def"
#undef STREVIX_SETTING

    // Names some callers use for a few of the accessors above.
    bool minimizeOnStart() { return getMinimizeOnStart(); }
    bool startCapture2ndMon() { return getStartCapture2ndMon(); }
    bool menuCrashItem() { return getMenucrashitem(); }
    int audioMonoMode() { return getAudioMonoMode(); }

    // ---- hot keys: SH_RECORD, SH_STOP, ... each "key modifiers defaultKey defaultModifiers"
    HotKeyEntry loadHotKey(const std::string& key);
    std::vector<HotKeyEntry> loadHotKeys();
    void saveHotKey(const std::string& key, const HotKeyEntry& row);
    void saveHotKeys(const std::vector<HotKeyEntry>& rows);

    // ---- capture devices that crashed the program (saved at once)
    void getCrashedCameraLists(std::vector<std::string>& ids, std::vector<std::string>& names);
    bool isCrashedCamera(const std::string& id);
    void addCrashedCamera(const std::string& id, const std::string& name);
    void removeCrashedCamera(const std::string& id);

    // ---- per-device records in "cam_settings"
    std::string getCameraConfig(const std::string& deviceId);
    void setCameraConfig(const std::string& deviceId, const std::string& config);
    void getSdiAudioChannels(const std::string& deviceId, int& left, int& right);
    void setSdiAudioChannels(const std::string& deviceId, int left, int right);

    // The private-network publishing address chosen by publish_to_test_server.
    std::string getLanPublishServerUrl();

private:
    template <SettingType T> SettingValue<T> readSetting(const char* key, ReadForm form, const SettingValue<T>& def);
    template <SettingType T> void writeSetting(const char* key, WriteForm form, const SettingValue<T>& value);
    void storeText(const char* key, WriteForm form, const std::string& text);
    void loadDocument(bool force);

    static std::optional<std::string> sessionValue(const std::string& key);
    std::string getSecret(const std::string& key);
    bool setSecret(const std::string& key, const std::string& value); // false: session only
    void moveSecretsToKeyring();
    void keepSetAsideSecret(const KeyInfo& info, const std::string& stored);
    static std::string storedSecret(const KeyInfo& info, const std::string& stored);
    std::shared_ptr<os::Keyring> keyring();

    std::string m_path;
    std::string m_section;
    DocumentPtr m_doc;
    std::string m_version;
    std::atomic<bool> m_modified{false};
    std::shared_ptr<os::Keyring> m_keyring;
};

} // namespace settings
