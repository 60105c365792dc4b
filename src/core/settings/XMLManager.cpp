#include "core/settings/XMLManager.h"

#include "core/Log.h"
#include "core/settings/SettingKinds.h"

#include <pugixml.hpp>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace settings {

struct Document {
    // Which file a path names, as far as a save needs to know that it is still the one last seen.
    struct FileIdentity {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = -1;
        timespec modified{};

        bool operator==(const FileIdentity& o) const
        {
            return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
                   modified.tv_nsec == o.modified.tv_nsec;
        }
    };
    std::recursive_mutex mutex;
    std::mutex saveMutex; // keeps the saves of one file in order
    pugi::xml_document xml;
    XMLManager::FileState state = XMLManager::FileState::Read;
    // Secrets taken out of the copy of a damaged file, by key, until a section claims them.
    std::map<std::string, std::string> setAsideSecrets;
    // The text the file holds, as this document last read or wrote it, and that file: a save
    // that would write the same text over the same file writes nothing (an exit saves every
    // file, and each write waits for the disk).
    bool knownOnDisk = false;
    std::string textOnDisk;
    FileIdentity fileOnDisk;
};

namespace {

// False when there is no such file.
bool identify(const std::string& path, Document::FileIdentity& out)
{
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    out = {st.st_dev, st.st_ino, st.st_size, st.st_mtim};
    return true;
}

constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_comments;
const char kRoot[] = "settings";
// Settings files nest a few levels (a record's field sits five deep). A file nested far deeper
// is not one of ours, and indenting it would cost its depth on every line of every save.
constexpr int kMaxDepth = 64;

std::atomic<XMLManager::WriteFunction> g_write{&::write};

using Steps = std::vector<std::string>;

void appendSteps(Steps& steps, const std::string& path)
{
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        if (slash > start)
            steps.emplace_back(path, start, slash - start);
        start = slash + 1;
    }
}

Steps stepsOf(std::initializer_list<const std::string*> parts)
{
    Steps steps;
    for (const std::string* part : parts)
        appendSteps(steps, *part);
    return steps;
}

// The first element reached by steps[i..] below parent; siblings of the same name are tried
// when the rest of the path fails below the first.
pugi::xml_node findPath(pugi::xml_node parent, const Steps& steps, std::size_t i)
{
    if (i == steps.size())
        return parent;
    for (pugi::xml_node child = parent.child(steps[i].c_str()); child;
         child = child.next_sibling(steps[i].c_str())) {
        if (pugi::xml_node found = findPath(child, steps, i + 1))
            return found;
    }
    return {};
}

void collectPath(pugi::xml_node parent, const Steps& steps, std::size_t i, std::vector<pugi::xml_node>& out)
{
    if (i == steps.size()) {
        out.push_back(parent);
        return;
    }
    for (pugi::xml_node child = parent.child(steps[i].c_str()); child;
         child = child.next_sibling(steps[i].c_str()))
        collectPath(child, steps, i + 1, out);
}

bool isText(pugi::xml_node node)
{
    return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

// The section element (the root itself for an empty section), created when missing.
pugi::xml_node ensureSection(pugi::xml_document& xml, const std::string& section)
{
    pugi::xml_node root = xml.child(kRoot);
    if (!root)
        root = xml.append_child(kRoot);
    if (section.empty())
        return root;
    const std::string root_name = kRoot;
    if (pugi::xml_node found = findPath(xml, stepsOf({&root_name, &section}), 0))
        return found;
    pugi::xml_node parent = root;
    Steps steps;
    appendSteps(steps, section);
    for (const std::string& step : steps) {
        pugi::xml_node next = parent.child(step.c_str());
        parent = next ? next : parent.append_child(step.c_str());
    }
    return parent;
}

pugi::xml_node keyElement(pugi::xml_document& xml, const std::string& section, const std::string& key,
                          bool create)
{
    const std::string root_name = kRoot;
    pugi::xml_node el = findPath(xml, stepsOf({&root_name, &section, &key}), 0);
    if (!el && create && !key.empty())
        el = ensureSection(xml, section).append_child(key.c_str());
    return el;
}

// The first child, given an empty text node when the element has none.
pugi::xml_node valueNode(pugi::xml_node el)
{
    if (!el.first_child())
        el.append_child(pugi::node_pcdata);
    return el.first_child();
}

std::string fieldText(pugi::xml_node record, const std::string& field)
{
    return record.child(field.c_str()).child_value();
}

pugi::xml_node findRecord(pugi::xml_node below, const Steps& steps, const std::string& idKey,
                          const std::string& id)
{
    std::vector<pugi::xml_node> candidates;
    collectPath(below, steps, 0, candidates);
    for (pugi::xml_node record : candidates)
        if (record.child(idKey.c_str()) && fieldText(record, idKey) == id)
            return record;
    return {};
}

NodePtr makeNode(const DocumentPtr& doc, pugi::xml_node node)
{
    if (!node)
        return std::make_shared<pugi::xml_node>();
    struct Holder {
        DocumentPtr doc;
        pugi::xml_node node;
    };
    auto holder = std::make_shared<Holder>(Holder{doc, node});
    return NodePtr(holder, &holder->node);
}

class StringWriter : public pugi::xml_writer {
public:
    std::string text;
    void write(const void* data, std::size_t size) override
    {
        text.append(static_cast<const char*>(data), size);
    }
};

// True when some node lies more than limit levels below the document; walks without recursion.
bool nestedDeeperThan(const pugi::xml_document& xml, int limit)
{
    int depth = 1;
    pugi::xml_node node = xml.first_child();
    while (node) {
        if (depth > limit)
            return true;
        if (pugi::xml_node child = node.first_child()) {
            node = child;
            ++depth;
            continue;
        }
        while (node && !node.next_sibling()) {
            node = node.parent();
            --depth;
        }
        if (node)
            node = node.next_sibling();
    }
    return false;
}

// The text a save writes for the tree.
std::string serialize(const pugi::xml_document& xml)
{
    // Indenting costs the depth on every line: a tree grown implausibly deep is written
    // without it.
    const unsigned format = nestedDeeperThan(xml, kMaxDepth) ? pugi::format_raw : pugi::format_default;
    StringWriter writer;
    xml.save(writer, "\t", format, pugi::encoding_utf8);
    return std::move(writer.text);
}

std::string errnoText(int error)
{
    return std::strerror(error);
}

std::string decodeEntities(const std::string& text)
{
    static const std::pair<const char*, char> entities[] = {
        {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&amp;", '&'}};
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        bool replaced = false;
        for (const auto& [entity, c] : entities)
            if (text.compare(i, std::strlen(entity), entity) == 0) {
                out += c;
                i += std::strlen(entity);
                replaced = true;
                break;
            }
        if (!replaced)
            out += text[i++];
    }
    return out;
}

// Cuts the text of every element named name out of the bytes of a file that may not parse;
// the first non-empty text goes to found. True when anything was cut.
bool cutElementText(std::string& bytes, const std::string& name, std::string& found)
{
    const std::string open = "<" + name;
    bool cut = false;
    for (std::size_t at = bytes.find(open); at != std::string::npos; at = bytes.find(open, at + 1)) {
        const std::size_t after = at + open.size();
        if (after < bytes.size() && bytes[after] != '>' && bytes[after] != '/' && !std::isspace(uint8_t(bytes[after])))
            continue; // another name that begins the same way
        const std::size_t close = bytes.find('>', after);
        if (close == std::string::npos || bytes[close - 1] == '/')
            continue;
        std::size_t begin = close + 1;
        std::size_t end = bytes.find('<', begin);
        std::size_t textBegin = begin, textEnd = end;
        if (end != std::string::npos && bytes.compare(end, 9, "<![CDATA[") == 0 && end == begin) {
            const std::size_t cdataEnd = bytes.find("]]>", end + 9);
            textBegin = end + 9;
            textEnd = cdataEnd;
            end = cdataEnd == std::string::npos ? std::string::npos : cdataEnd + 3;
        }
        if (end == std::string::npos)
            end = bytes.size();
        if (textEnd == std::string::npos || textEnd > end)
            textEnd = end;
        if (end == begin)
            continue;
        if (found.empty() && textEnd > textBegin) {
            const std::string text = bytes.substr(textBegin, textEnd - textBegin);
            found = textBegin == begin ? decodeEntities(text) : text;
        }
        bytes.erase(begin, end - begin);
        cut = true;
    }
    return cut;
}

// Takes the secret keys' texts out of the bytes of a damaged file, into secrets.
bool cutSecrets(std::string& bytes, std::map<std::string, std::string>& secrets)
{
    bool cut = false;
    for (int i = 0; i < kKeyCatalogueSize; ++i) {
        const KeyInfo& info = kKeyCatalogue[i];
        if (info.type != SettingType::Secret)
            continue;
        std::string found;
        if (cutElementText(bytes, info.key, found)) {
            cut = true;
            if (!found.empty())
                secrets.emplace(info.key, found);
        }
    }
    return cut;
}

// Copies the unreadable or malformed file beside itself, without the secrets it holds (they go
// to secrets); returns the copy's name or empty.
std::string keepBadCopy(const std::string& path, std::map<std::string, std::string>& secrets, bool& cut)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad())
        return {};
    std::string bytes = content.str();
    std::map<std::string, std::string> found;
    cut = cutSecrets(bytes, found);
    for (int n = 0; n < 1000; ++n) {
        const std::string name = path + ".bad" + (n ? "." + std::to_string(n) : std::string());
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return {};
        }
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                break;
            done += std::size_t(w);
        }
        const bool ok = done == bytes.size() && ::fsync(fd) == 0;
        ::close(fd);
        if (!ok) {
            ::unlink(name.c_str());
            return {};
        }
        secrets = std::move(found);
        return name;
    }
    return {};
}

void parseFile(Document& d, const std::string& path)
{
    d.xml.reset();
    d.state = XMLManager::FileState::Read;
    d.setAsideSecrets.clear();
    d.knownOnDisk = false;
    const pugi::xml_parse_result result = d.xml.load_file(path.c_str(), kParseOptions, pugi::encoding_auto);
    if (result.status == pugi::status_file_not_found) {
        d.state = XMLManager::FileState::Missing;
        return;
    }
    std::string problem;
    if (!result) {
        problem = std::string(result.description()) + " at offset " + std::to_string(result.offset);
    } else {
        pugi::xml_node root = d.xml.document_element();
        if (root && std::strcmp(root.name(), kRoot) != 0)
            problem = std::string("root element is \"") + root.name() + "\", not \"settings\"";
        for (pugi::xml_node n = root.next_sibling(); n && problem.empty(); n = n.next_sibling())
            if (n.type() == pugi::node_element)
                problem = "more than one root element";
        if (problem.empty() && nestedDeeperThan(d.xml, kMaxDepth))
            problem = "elements nested more than " + std::to_string(kMaxDepth) + " levels deep";
    }
    if (problem.empty()) {
        d.knownOnDisk = identify(path, d.fileOnDisk);
        if (d.knownOnDisk)
            d.textOnDisk = serialize(d.xml);
        return;
    }
    d.xml.reset();
    bool cut = false;
    const std::string copy = keepBadCopy(path, d.setAsideSecrets, cut);
    if (copy.empty()) {
        d.state = XMLManager::FileState::Protected;
        log("XMLManager: cannot read settings file " + path + " (" + problem +
            "); it could not be copied aside, so it is left untouched and its settings start from "
            "their defaults");
    } else {
        d.state = XMLManager::FileState::SetAside;
        log("XMLManager: settings file " + path + " is malformed (" + problem + "); kept as " + copy +
            (cut ? " without the secrets it held" : "") + ", its settings start from their defaults");
    }
}

bool writeAll(int fd, const std::string& text, int& error)
{
    const XMLManager::WriteFunction fn = g_write.load();
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t w = fn(fd, text.data() + done, text.size() - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            error = w < 0 ? errno : ENOSPC;
            return false;
        }
        done += std::size_t(w);
    }
    return true;
}

constexpr char kSaveTemporary[] = ".tmp-XXXXXX";

bool replaceFileAtomically(const std::string& path, const std::string& text)
{
    std::string tmp = path + kSaveTemporary;
    const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) {
        log("XMLManager: cannot write settings file " + path + ": " + errnoText(errno));
        return false;
    }
    int error = 0;
    bool ok = writeAll(fd, text, error);
    if (ok && ::fsync(fd) != 0) {
        error = errno;
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        error = errno;
        ok = false;
    }
    if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
        error = errno;
        ok = false;
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        log("XMLManager: cannot write settings file " + path + ": " + errnoText(error) +
            "; the previous file is kept");
        return false;
    }
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

} // namespace

XMLManager& XMLManager::instance()
{
    static XMLManager manager;
    return manager;
}

XMLManager::XMLManager() = default;
XMLManager::~XMLManager() = default;

void XMLManager::setWriteFunction(WriteFunction fn)
{
    g_write.store(fn ? fn : &::write);
}

std::recursive_mutex& XMLManager::lockOf(const DocumentPtr& doc)
{
    static std::recursive_mutex noDocument;
    return doc ? doc->mutex : noDocument;
}

DocumentPtr XMLManager::documentFor(const std::string& path, bool create)
{
    std::lock_guard<std::mutex> lock(m_mapMutex);
    auto it = m_documents.find(path);
    if (it != m_documents.end() && it->second)
        return it->second;
    if (!create)
        return nullptr;
    auto doc = std::make_shared<Document>();
    m_documents[path] = doc;
    return doc;
}

DocumentPtr XMLManager::load(const std::string& path, const std::string& section, bool force)
{
    DocumentPtr doc = documentFor(path, true);
    std::lock_guard<std::recursive_mutex> lock(doc->mutex);
    if (!doc->xml.first_child() || force)
        parseFile(*doc, path);
    ensureSection(doc->xml, section);
    return doc;
}

XMLManager::FileState XMLManager::fileState(const std::string& path)
{
    DocumentPtr doc = documentFor(path, false);
    if (!doc)
        return FileState::Read;
    std::lock_guard<std::recursive_mutex> lock(doc->mutex);
    return doc->state;
}

bool XMLManager::takeSetAsideSecret(const DocumentPtr& doc, const std::string& key, std::string& out)
{
    if (!doc)
        return false;
    std::lock_guard<std::recursive_mutex> lock(doc->mutex);
    auto it = doc->setAsideSecrets.find(key);
    if (it == doc->setAsideSecrets.end())
        return false;
    out = std::move(it->second);
    doc->setAsideSecrets.erase(it);
    return true;
}

std::string XMLManager::getText(const DocumentPtr& doc, const std::string& section, const std::string& key)
{
    if (!doc)
        return {};
    std::lock_guard<std::recursive_mutex> lock(doc->mutex);
    pugi::xml_node el = keyElement(doc->xml, section, key, true);
    if (!el)
        return {};
    pugi::xml_node value = valueNode(el);
    return isText(value) ? value.value() : std::string();
}

bool XMLManager::tryGetText(const DocumentPtr& doc, const std::string& section, const std::string& key,
                            std::string& out)
{
    if (!doc)
        return false;
    std::lock_guard<std::recursive_mutex> lock(doc->mutex);
    pugi::xml_node el = keyElement(doc->xml, section, key, false);
    pugi::xml_node first = el.first_child();
    if (!first)
        return false;
    const std::string text = isText(first) ? first.value() : std::string();
    // An element whose only content is an empty text counts as missing, as it does after a
    // reload of the file.
    if (text.empty() && !first.next_sibling() && isText(first))
        return false;
    out = text;
    return true;
}

void XMLManager::setText(const DocumentPtr& doc, const std::string& section, const std::string& key,
                         const std::string& value)
{
    if (!doc)
        return;
    std::lock_guard<std::recursive_mutex> lock(doc->mutex);
    pugi::xml_node el = keyElement(doc->xml, section, key, true);
    if (!el)
        return;
    pugi::xml_node first = valueNode(el);
    // A value that shares its element with child elements (a flag with its list) is kept in
    // a text node in front of them.
    if (!isText(first))
        first = el.prepend_child(pugi::node_pcdata);
    first.set_value(value.c_str());
}

bool XMLManager::save(const std::string& path)
{
    DocumentPtr doc = documentFor(path, true);
    std::lock_guard<std::mutex> saveLock(doc->saveMutex);
    std::string text;
    {
        std::lock_guard<std::recursive_mutex> lock(doc->mutex);
        if (!doc->xml.first_child()) {
            // Never loaded: writing it would replace the file by an empty one.
            log("XMLManager: settings file " + path + " was not saved: it has not been loaded");
            return false;
        }
        if (doc->state == FileState::Protected) {
            log("XMLManager: settings file " + path + " was not saved: it could not be read and is kept as it is");
            return false;
        }
        text = serialize(doc->xml);
        Document::FileIdentity now;
        if (doc->knownOnDisk && text == doc->textOnDisk && identify(path, now) && now == doc->fileOnDisk)
            return true;
    }
    if (!replaceFileAtomically(path, text))
        return false;
    std::lock_guard<std::recursive_mutex> lock(doc->mutex);
    doc->knownOnDisk = identify(path, doc->fileOnDisk);
    doc->textOnDisk = std::move(text);
    return true;
}

DocumentPtr XMLManager::copyFrom(const std::string& dstPath, const std::string& dstSection,
                                 const std::string& srcPath, const std::string& srcSection)
{
    DocumentPtr dst = load(dstPath, dstSection, false);
    DocumentPtr src = load(srcPath, srcSection, false);
    {
        std::scoped_lock lock(dst->mutex, src->mutex);
        pugi::xml_document copy;
        pugi::xml_node source = ensureSection(src->xml, srcSection);
        copy.append_copy(source);
        pugi::xml_node root = dst->xml.child(kRoot);
        if (!root)
            root = dst->xml.append_child(kRoot);
        if (pugi::xml_node old = root.child(dstSection.c_str()))
            root.remove_child(old);
        root.append_copy(copy.first_child());
    }
    save(dstPath);
    return dst;
}

void XMLManager::selectTexts(const DocumentPtr& doc, const std::string& section, const std::string& path,
                             const std::string& name, std::vector<std::string>& out)
{
    out.clear();
    if (!doc)
        return;
    std::lock_guard<std::recursive_mutex> lock(doc->mutex);
    const std::string root_name = kRoot;
    std::vector<pugi::xml_node> nodes;
    collectPath(doc->xml, stepsOf({&root_name, &section, &path, &name}), 0, nodes);
    for (pugi::xml_node node : nodes)
        out.emplace_back(node.child_value());
}

void XMLManager::setList(const DocumentPtr& doc, const std::string& section, const std::string& list,
                         const std::string& item, const std::vector<std::string>& values)
{
    if (!doc || list.empty() || item.empty())
        return;
    std::lock_guard<std::recursive_mutex> lock(doc->mutex);
    pugi::xml_node sec = ensureSection(doc->xml, section);
    if (pugi::xml_node old = sec.child(list.c_str()))
        sec.remove_child(old);
    pugi::xml_node listEl = sec.append_child(list.c_str());
    for (const std::string& value : values)
        listEl.append_child(item.c_str()).append_child(pugi::node_pcdata).set_value(value.c_str());
}

NodePtr XMLManager::findWhere(const DocumentPtr& doc, const std::string& section, const std::string& list,
                              const std::string& item, const std::string& idKey, const std::string& id)
{
    if (!doc)
        return makeNode(doc, {});
    std::lock_guard<std::recursive_mutex> lock(doc->mutex);
    const std::string root_name = kRoot;
    return makeNode(doc, findRecord(doc->xml, stepsOf({&root_name, &section, &list, &item}), idKey, id));
}

void XMLManager::setTextWhere(const DocumentPtr& doc, const std::string& section, const std::string& list,
                              const std::string& item, const std::string& idKey, const std::string& id,
                              const std::string& key, const std::string& value)
{
    if (!doc || list.empty() || item.empty() || idKey.empty() || key.empty())
        return;
    std::lock_guard<std::recursive_mutex> lock(doc->mutex);
    const std::string root_name = kRoot;
    pugi::xml_node record = findRecord(doc->xml, stepsOf({&root_name, &section, &list, &item}), idKey, id);
    if (!record) {
        pugi::xml_node sec = ensureSection(doc->xml, section);
        pugi::xml_node listEl = findPath(sec, stepsOf({&list}), 0);
        if (!listEl)
            listEl = sec.append_child(list.c_str());
        record = listEl.append_child(item.c_str());
        record.append_child(idKey.c_str()).append_child(pugi::node_pcdata).set_value(id.c_str());
    }
    pugi::xml_node field = record.child(key.c_str());
    if (!field)
        field = record.append_child(key.c_str());
    pugi::xml_node text = valueNode(field);
    if (!isText(text))
        text = field.prepend_child(pugi::node_pcdata);
    text.set_value(value.c_str());
}

std::string XMLManager::getTextWhere(const DocumentPtr& doc, const std::string& section,
                                     const std::string& list, const std::string& item, const std::string& idKey,
                                     const std::string& id, const std::string& key)
{
    if (!doc)
        return {};
    std::lock_guard<std::recursive_mutex> lock(doc->mutex);
    const std::string root_name = kRoot;
    pugi::xml_node record = findRecord(doc->xml, stepsOf({&root_name, &section, &list, &item}), idKey, id);
    return record ? fieldText(record, key) : std::string();
}

NodePtr XMLManager::findItemIn(const DocumentPtr& doc, const NodePtr& node, const std::string& path,
                               const std::string& item, const std::string& idKey, const std::string& id)
{
    if (!doc || !node || !*node)
        return makeNode(doc, {});
    std::lock_guard<std::recursive_mutex> lock(doc->mutex);
    return makeNode(doc, findRecord(*node, stepsOf({&path, &item}), idKey, id));
}

NodeSetPtr XMLManager::selectNodes(const DocumentPtr& doc, const NodePtr& node, const std::string& path,
                                   const std::string& name)
{
    struct Holder {
        DocumentPtr doc;
        std::vector<pugi::xml_node> nodes;
    };
    auto holder = std::make_shared<Holder>();
    holder->doc = doc;
    if (doc && node && *node) {
        std::lock_guard<std::recursive_mutex> lock(doc->mutex);
        collectPath(*node, stepsOf({&path, &name}), 0, holder->nodes);
    }
    return NodeSetPtr(holder, &holder->nodes);
}

std::string XMLManager::childText(const DocumentPtr& doc, const NodePtr& node, const std::string& key)
{
    if (!doc || !node || !*node)
        return {};
    std::lock_guard<std::recursive_mutex> lock(doc->mutex);
    return fieldText(*node, key);
}

bool XMLManager::removeKey(const DocumentPtr& doc, const std::string& section, const std::string& key)
{
    if (!doc)
        return false;
    std::lock_guard<std::recursive_mutex> lock(doc->mutex);
    bool removed = false;
    while (pugi::xml_node el = keyElement(doc->xml, section, key, false)) {
        el.parent().remove_child(el);
        removed = true;
    }
    return removed;
}


int XMLManager::removeStaleSaves(const std::string& folder)
{
    namespace fs = std::filesystem;
    // "<name>.xml" + ".tmp-" + the six letters or digits mkostemp puts in place of XXXXXX.
    const std::string marker = ".xml.tmp-";
    const size_t letters = sizeof kSaveTemporary - 1 - std::strlen(".tmp-");
    int removed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const size_t at = name.rfind(marker);
        if (at == std::string::npos || at == 0 || name.size() != at + marker.size() + letters)
            continue;
        bool random = true;
        for (size_t i = at + marker.size(); i < name.size(); ++i)
            random = random && std::isalnum(static_cast<unsigned char>(name[i]));
        std::error_code kind;
        if (!random || !it->is_regular_file(kind) || it->is_symlink(kind))
            continue;
        std::error_code gone;
        if (fs::remove(it->path(), gone)) {
            log("XMLManager: removed " + it->path().string() + ", left by a save that did not finish");
            ++removed;
        }
    }
    return removed;
}

} // namespace settings
