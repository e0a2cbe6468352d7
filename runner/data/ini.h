// Reading of ini text: named sections of key and value pairs, with the
// tolerant parsing rules that option files rely on (comments with "#" or ";",
// quoted values, the first occurrence of a key wins). Start-up reads
// "options.ini" with it; editing and writing come with the ini built-ins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// One key of a section with its value (never absent; possibly empty).
struct IniKey {
    std::string key;
    std::string value;
    int32_t index = 0;  // insertion index within its section
};

// One section: its name as written between the brackets and its keys.
struct IniSection {
    std::string name;
    int32_t id = 0;                        // insertion id within the file
    std::map<std::string, IniKey> keys;    // byte order, case-sensitive
    int32_t count = 0;                     // next key index
};

// A parsed ini file. Names are compared byte for byte (case-sensitive).
class IniFile {
public:
    // Reads the whole file and parses it; false (and an empty ini) when the
    // file cannot be read.
    bool LoadFile(const char* path);
    // Parses text of the given length (it need not be terminated).
    void LoadFromText(const char* text, size_t size);

    // The section of that name, or null.
    const IniSection* FindSection(const char* name) const;
    // The key of that section, or null when the section or key is missing.
    const IniKey* FindKey(const char* section, const char* key) const;
    // The sections in the order the file gave them.
    const std::vector<IniSection>& Sections() const { return sections_; }

private:
    std::vector<IniSection> sections_;
};
