#include "core/settings/SettingsBase.h"

#include "core/Log.h"
#include "core/settings/Conversions.h"
#include "core/text/CredentialScrambler.h"
#include "os/Keyring.h"

#include <map>
#include <mutex>
#include <optional>

namespace settings {

namespace {

XMLManager& manager()
{
    return XMLManager::instance();
}

// Secrets that could not reach a keyring, and credentials that the user did not ask to
// remember, live here for the rest of the run only.
std::mutex g_sessionSecretsMutex;
std::map<std::string, std::string> g_sessionSecrets;
std::once_flag g_noKeyringLogged;
std::once_flag g_noStoreLogged;

void logNoKeyring(os::Keyring::Status status)
{
    if (status == os::Keyring::Status::NoStore)
        std::call_once(g_noStoreLogged, [] {
            log("SettingsBase: the desktop keyring has no default keyring to store into; passwords are kept for "
                "this session only and not stored");
        });
    else
        std::call_once(g_noKeyringLogged, [] {
            log("SettingsBase: no keyring service is reachable; passwords are kept for this session only and not stored");
        });
}

bool inSection(const KeyInfo& info, const std::string& section)
{
    const std::string sections = std::string(" ") + info.sections + " ";
    return sections.find(" " + section + " ") != std::string::npos;
}

} // namespace

SettingsBase::SettingsBase() = default;
SettingsBase::~SettingsBase() = default;

void SettingsBase::init(const std::string& path, const std::string& section)
{
    m_path = path;
    m_section = section;
}

void SettingsBase::load()
{
    loadDocument(false);
}

void SettingsBase::reload()
{
    loadDocument(true);
}

void SettingsBase::loadDocument(bool force)
{
    // A path keeps its document for the whole run, so after the first load this assignment
    // never changes the pointer that other threads read.
    DocumentPtr doc = manager().load(m_path, m_section, force);
    if (m_doc != doc)
        m_doc = doc;
    {
        std::lock_guard<std::recursive_mutex> lock(XMLManager::lockOf(m_doc));
        m_version.clear();
        manager().tryGetText(m_doc, "", "version", m_version);
    }
    m_modified = false;
    moveSecretsToKeyring();
}

bool SettingsBase::save()
{
    if (!manager().save(m_path))
        return false;
    m_modified = false;
    return true;
}

bool SettingsBase::tryGetText(std::string& out, const std::string& key)
{
    return manager().tryGetText(m_doc, m_section, key, out);
}

void SettingsBase::getText(std::string& out, const std::string& key)
{
    out = manager().getText(m_doc, m_section, key);
}

void SettingsBase::setText(const std::string& key, const std::string& value)
{
    if (!m_doc)
        return;
    std::lock_guard<std::recursive_mutex> lock(XMLManager::lockOf(m_doc));
    const std::string old = manager().getText(m_doc, m_section, key);
    manager().setText(m_doc, m_section, key, value);
    if (old != value)
        m_modified = true;
}

void SettingsBase::setTextQuiet(const std::string& key, const std::string& value)
{
    manager().setText(m_doc, m_section, key, value);
}

void SettingsBase::getTextWhere(std::string& out, const std::string& list, const std::string& item,
                                const std::string& idKey, const std::string& id, const std::string& key)
{
    out = manager().getTextWhere(m_doc, m_section, list, item, idKey, id, key);
}

NodePtr SettingsBase::findItemIn(const NodePtr& node, const std::string& path, const std::string& item,
                                 const std::string& idKey, const std::string& id)
{
    return manager().findItemIn(m_doc, node, path, item, idKey, id);
}

NodePtr SettingsBase::findItem(const std::string& list, const std::string& item, const std::string& idKey,
                               const std::string& id)
{
    return manager().findWhere(m_doc, m_section, list, item, idKey, id);
}

NodePtr SettingsBase::findNestedItem(const std::string& list, const std::string& item, const std::string& idKey,
                                     const std::string& id, const std::string& path, const std::string& item2,
                                     const std::string& idKey2, const std::string& id2)
{
    return findItemIn(findItem(list, item, idKey, id), path, item2, idKey2, id2);
}

NodeSetPtr SettingsBase::selectNestedNodes(const std::string& list, const std::string& item,
                                           const std::string& idKey, const std::string& id,
                                           const std::string& path, const std::string& name)
{
    return manager().selectNodes(m_doc, findItem(list, item, idKey, id), path, name);
}

std::string SettingsBase::getNestedText(const std::string& list, const std::string& item, const std::string& idKey,
                                        const std::string& id, const std::string& path, const std::string& item2,
                                        const std::string& idKey2, const std::string& id2, const std::string& key)
{
    return manager().childText(m_doc, findNestedItem(list, item, idKey, id, path, item2, idKey2, id2), key);
}

void SettingsBase::setTextWhere(const std::string& list, const std::string& item, const std::string& idKey,
                                const std::string& id, const std::string& key, const std::string& value)
{
    manager().setTextWhere(m_doc, m_section, list, item, idKey, id, key, value);
}

void SettingsBase::copyFrom(SettingsBase& other)
{
    DocumentPtr doc = manager().copyFrom(m_path, m_section, other.m_path, other.m_section);
    if (m_doc != doc)
        m_doc = doc;
    m_modified = true;
}

std::string SettingsBase::version() const
{
    std::lock_guard<std::recursive_mutex> lock(XMLManager::lockOf(m_doc));
    return m_version;
}

bool SettingsBase::isModified() const
{
    return m_modified;
}

void SettingsBase::setModified()
{
    m_modified = true;
}

std::string SettingsBase::getValue(const std::string& key)
{
    return manager().getText(m_doc, m_section, key);
}

bool SettingsBase::getBool(const std::string& key, bool def)
{
    std::string text;
    if (tryGetText(text, key))
        return stringToBool(text, false);
    setText(key, boolToStdString(def));
    return def;
}

int SettingsBase::getInt(const std::string& key, int def)
{
    std::string text;
    if (tryGetText(text, key))
        return stringToInt(text, 0);
    setText(key, std::to_string(def));
    return def;
}

double SettingsBase::getDouble(const std::string& key, double def)
{
    std::string text;
    if (tryGetText(text, key))
        return stringToDouble(text, 0.0);
    setText(key, doubleToString(def));
    return def;
}

std::string SettingsBase::getString(const std::string& key, const std::string& def)
{
    std::string text;
    if (tryGetText(text, key))
        return text;
    setText(key, def);
    return def;
}

std::vector<std::string> SettingsBase::getValueList(const std::string& path, const std::string& name)
{
    std::vector<std::string> out;
    manager().selectTexts(m_doc, m_section, path, name, out);
    return out;
}

void SettingsBase::setList(const std::string& list, const std::string& item, const std::vector<std::string>& values)
{
    manager().setList(m_doc, m_section, list, item, values);
}

void SettingsBase::setKeyring(std::shared_ptr<os::Keyring> keyring)
{
    m_keyring = std::move(keyring);
}

os::Keyring::Status SettingsBase::secretsStorable()
{
    return keyring()->storable();
}

std::shared_ptr<os::Keyring> SettingsBase::keyring()
{
    return m_keyring ? m_keyring : os::defaultKeyring();
}

void SettingsBase::keepForSession(const std::string& key, const std::string& value)
{
    std::lock_guard<std::mutex> lock(g_sessionSecretsMutex);
    g_sessionSecrets[key] = value;
}

std::optional<std::string> SettingsBase::sessionValue(const std::string& key)
{
    std::lock_guard<std::mutex> lock(g_sessionSecretsMutex);
    auto it = g_sessionSecrets.find(key);
    if (it == g_sessionSecrets.end())
        return std::nullopt;
    return it->second;
}

void SettingsBase::dropSessionValue(const std::string& key)
{
    std::lock_guard<std::mutex> lock(g_sessionSecretsMutex);
    g_sessionSecrets.erase(key);
}

std::string SettingsBase::getSecret(const std::string& key)
{
    // A value held for the session is the newest one: storing in the keyring drops it.
    if (auto held = sessionValue(key))
        return *held;
    std::string secret;
    switch (keyring()->get(key, secret)) {
    case os::Keyring::Status::Ok:
        return secret;
    case os::Keyring::Status::NotFound:
        return {};
    case os::Keyring::Status::Unavailable:
    case os::Keyring::Status::NoStore:
        break;
    }
    logNoKeyring(os::Keyring::Status::Unavailable);
    return {};
}

bool SettingsBase::setSecret(const std::string& key, const std::string& value)
{
    const os::Keyring::Status status = value.empty() ? keyring()->remove(key) : keyring()->set(key, value);
    std::lock_guard<std::mutex> lock(g_sessionSecretsMutex);
    if (status == os::Keyring::Status::Unavailable || status == os::Keyring::Status::NoStore) {
        logNoKeyring(status);
        if (value.empty())
            g_sessionSecrets.erase(key);
        else
            g_sessionSecrets[key] = value;
        return false;
    }
    g_sessionSecrets.erase(key);
    return true;
}

// The account password used to be kept scrambled in the file.
std::string SettingsBase::storedSecret(const KeyInfo& info, const std::string& stored)
{
    return std::string(info.key) == "password" ? unscrambleCredential(stored) : stored;
}

// A secret found in a damaged file that was set aside: it goes to the keyring unless the
// keyring already holds one (the newer), and is dropped otherwise.
void SettingsBase::keepSetAsideSecret(const KeyInfo& info, const std::string& stored)
{
    const std::string value = storedSecret(info, stored);
    std::string current;
    const bool held = keyring()->get(info.key, current) == os::Keyring::Status::Ok && !current.empty();
    std::string fate = "is dropped; the keyring holds one";
    if (!held)
        fate = value.empty()            ? "is dropped"
               : setSecret(info.key, value) ? "is kept in the keyring"
                                            : "is kept for this session only, without a keyring";
    log("SettingsBase: \"" + std::string(info.key) + "\" of the damaged " + m_path + " " + fate);
}

void SettingsBase::moveSecretsToKeyring()
{
    bool removedAny = false;
    for (int i = 0; i < kKeyCatalogueSize; ++i) {
        const KeyInfo& info = kKeyCatalogue[i];
        if (info.type != SettingType::Secret || !inSection(info, m_section))
            continue;
        std::string setAside;
        if (manager().takeSetAsideSecret(m_doc, info.key, setAside))
            keepSetAsideSecret(info, setAside);
        std::string stored;
        const bool present = tryGetText(stored, info.key);
        if (!manager().removeKey(m_doc, m_section, info.key))
            continue;
        removedAny = true;
        if (!present)
            continue;
        const std::string value = storedSecret(info, stored);
        const bool kept = value.empty() || setSecret(info.key, value);
        log("SettingsBase: removed \"" + std::string(info.key) + "\" from " + m_path +
            (kept ? "; it is kept in the keyring" : "; without a keyring it is kept for this session only"));
    }
    // Take the secret out of the file at once rather than at the next save.
    if (removedAny && !save())
        m_modified = true;
}

} // namespace settings
