#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <sys/types.h>

namespace pugi {
class xml_node;
}

namespace settings {

// One parsed settings file. Every section object on the file shares it; its lock serialises
// every read and write of the tree, so commander threads may read while the GUI thread writes.
struct Document;
using DocumentPtr = std::shared_ptr<Document>;
// A node of a document; it keeps the document alive. Use it on one thread at a time.
using NodePtr = std::shared_ptr<pugi::xml_node>;
using NodeSetPtr = std::shared_ptr<std::vector<pugi::xml_node>>;

// Keeper of the parsed settings files: one document per file path.
//
// Files are written to a temporary file in the same folder, flushed to disk and renamed over
// the old one, so a crash or a full disk never leaves a half-written file. A file that cannot
// be parsed, or that nests its elements implausibly deep, is copied aside ("<file>.bad",
// numbered when that exists), logged, and started again from its defaults; when the copy
// cannot be made, the file is never overwritten. The copy never holds a secret key's text: it is
// taken out first and kept for the section that owns the key (takeSetAsideSecret).
class XMLManager {
public:
    // What the last parse of a file found.
    enum class FileState {
        Read,      // parsed (or never parsed yet)
        Missing,   // no file: the document started empty
        SetAside,  // damaged: copied aside, the document started from defaults
        Protected, // damaged and not copied aside: the file is left untouched
    };

    static XMLManager& instance();

    XMLManager();
    virtual ~XMLManager();
    XMLManager(const XMLManager&) = delete;
    XMLManager& operator=(const XMLManager&) = delete;

    virtual DocumentPtr load(const std::string& path, const std::string& section, bool force);
    virtual std::string getText(const DocumentPtr& doc, const std::string& section, const std::string& key);
    virtual bool tryGetText(const DocumentPtr& doc, const std::string& section, const std::string& key,
                            std::string& out);
    virtual void setText(const DocumentPtr& doc, const std::string& section, const std::string& key,
                         const std::string& value);
    // Logs and returns false when the file cannot be written; the old file is then untouched.
    // Writes nothing, and returns true, when the file is still the one this document last read
    // or wrote and already holds what would be written.
    virtual bool save(const std::string& path);
    // A save writes "<file>.tmp-XXXXXX" beside its file and renames it; one killed on the way
    // leaves that behind. Removes those of folder (logged) and returns how many; nothing else
    // is touched. Called at start-up, when no save of this program can be running.
    static int removeStaleSaves(const std::string& folder);
    virtual DocumentPtr copyFrom(const std::string& dstPath, const std::string& dstSection,
                                 const std::string& srcPath, const std::string& srcSection);

    void selectTexts(const DocumentPtr& doc, const std::string& section, const std::string& path,
                     const std::string& name, std::vector<std::string>& out);
    void setList(const DocumentPtr& doc, const std::string& section, const std::string& list,
                 const std::string& item, const std::vector<std::string>& values);
    NodePtr findWhere(const DocumentPtr& doc, const std::string& section, const std::string& list,
                      const std::string& item, const std::string& idKey, const std::string& id);
    void setTextWhere(const DocumentPtr& doc, const std::string& section, const std::string& list,
                      const std::string& item, const std::string& idKey, const std::string& id,
                      const std::string& key, const std::string& value);
    // Field key of the record found by findWhere, empty when missing; creates nothing.
    std::string getTextWhere(const DocumentPtr& doc, const std::string& section, const std::string& list,
                             const std::string& item, const std::string& idKey, const std::string& id,
                             const std::string& key);
    // Below a record: the first element reached by path/item whose idKey child equals id.
    NodePtr findItemIn(const DocumentPtr& doc, const NodePtr& node, const std::string& path, const std::string& item,
                       const std::string& idKey, const std::string& id);
    NodeSetPtr selectNodes(const DocumentPtr& doc, const NodePtr& node, const std::string& path, const std::string& name);
    std::string childText(const DocumentPtr& doc, const NodePtr& node, const std::string& key);
    FileState fileState(const std::string& path);
    // The text of secret key `key` taken out of the copy of the damaged file, once; false
    // when there is none.
    bool takeSetAsideSecret(const DocumentPtr& doc, const std::string& key, std::string& out);
    // Removes every element settings/section/key; true when one was there.
    bool removeKey(const DocumentPtr& doc, const std::string& section, const std::string& key);

    // The lock of a document, for callers that run several operations as one step.
    static std::recursive_mutex& lockOf(const DocumentPtr& doc);

    // Replaces the write(2) used to write settings files, for tests that simulate a full disk.
    using WriteFunction = ssize_t (*)(int fd, const void* data, std::size_t size);
    static void setWriteFunction(WriteFunction fn);

private:
    DocumentPtr documentFor(const std::string& path, bool create);

    std::mutex m_mapMutex;
    std::map<std::string, DocumentPtr> m_documents;
};

} // namespace settings
