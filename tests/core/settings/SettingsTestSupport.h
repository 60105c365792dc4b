#pragma once

// A private folder per test for settings files, and small file helpers.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

class TempFolder {
public:
    TempFolder()
    {
        char name[] = "/tmp/strevix-settings-XXXXXX";
        const char* made = mkdtemp(name);
        m_path = made ? std::string(made) + "/" : std::string("/tmp/");
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder, ending in "/".
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + name; }

private:
    std::string m_path;
};

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void writeFile(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

inline bool fileExists(const std::string& path)
{
    return std::filesystem::exists(path);
}

// A settings file with one section holding the given inner XML.
inline std::string settingsXml(const std::string& section, const std::string& inner,
                               const std::string& version = "")
{
    std::string xml = "<?xml version=\"1.0\"?>\n<settings>\n\t<" + section + ">" + inner + "</" + section + ">\n";
    if (!version.empty())
        xml += "\t<version>" + version + "</version>\n";
    return xml + "</settings>\n";
}
