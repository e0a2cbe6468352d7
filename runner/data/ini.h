// Ini text: named sections of key and value pairs. The reader follows the
// tolerant rules that option files rely on (comments with "#" or ";", quoted
// values, the first occurrence of a key wins); the editor changes keys and
// sections, and the writer always renders one fixed layout, written into the
// save area only when something changed. Start-up reads "options.ini" with
// it; the ini_* built-ins edit one ini at a time. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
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

// An ini file. Names are compared byte for byte (case-sensitive).
class IniFile {
public:
    // An empty ini with no file name.
    IniFile() = default;
    // An empty ini for the file of that name (read with Parse, written by
    // Serialise through the save mapping).
    explicit IniFile(const char* name);
    // An empty ini with no file name, never written: ini_open_from_string's.
    static std::unique_ptr<IniFile> CreateEmpty();

    // Reads the whole file at that path and parses it; false (and an empty
    // ini) when the file cannot be read. Start-up's "options.ini".
    bool LoadFile(const char* path);
    // Parses text of the given length (it need not be terminated).
    void LoadFromText(const char* text, size_t size);
    // Reads the named file, from the save area when it is there and from the
    // bundle otherwise, and parses it; false (and an empty ini) when it is in
    // neither place or the ini has no name.
    bool Parse();

    // The section of that name, or null.
    const IniSection* FindSection(const char* name) const;
    // The key of that section, or null when the section or key is missing.
    const IniKey* FindKey(const char* section, const char* key) const;
    // The sections in insertion order (the file's order, then new ones).
    const std::vector<IniSection>& Sections() const { return sections_; }

    // Sets a key's value (a null value is the empty text); a new key takes
    // its section's next index, a new section the next id. The section
    // "SYSTEM_COMMAND" stores nothing: with the key "INI_FILE_FLUSH" and the
    // value "NOW" the ini is written now. False for a null section or key.
    // The layout has no escaping: a value holding a double quote or a line
    // end does not read back whole.
    bool SetValue(const char* section, const char* key, const char* value);
    // Removes a key; false (nothing changed) when it or its section is missing.
    bool DeleteKey(const char* section, const char* key);
    // Removes a section with its keys; false (nothing changed) when missing.
    bool DeleteSection(const char* name);
    // The ini rendered: each section by insertion id as "[name]" CR LF, then
    // its keys by insertion index as key="value" CR LF. When something
    // changed and the ini has a file name the text is also written
    // (LoadSave_WriteFile); a successful write clears the change.
    std::string Serialise();
    // Frees the sections and the name; the ini is empty and unnamed after.
    void Destroy();

    // The file name; empty for an ini with none.
    const std::string& FileName() const { return fileName_; }
    // True once something changed since the last write.
    bool Dirty() const { return dirty_; }

private:
    class Parser;
    IniSection* MutableSection(const char* name);
    IniSection* AddSection(std::string name);
    void Clear();

    std::string fileName_;
    std::vector<IniSection> sections_;                  // by insertion id
    std::map<std::string, size_t, std::less<>> index_;  // name to position in sections_
    int32_t nextId_ = 0;
    bool dirty_ = false;
};
