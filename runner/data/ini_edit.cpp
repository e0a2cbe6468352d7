// Changing an ini and writing it: keys set and deleted, sections deleted,
// and the one layout every ini is rendered in. The file is written only when
// something changed, so an ini that was only read is never rewritten.
#include "runner/data/ini.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

#include "runner/data/save_paths.h"

bool IniFile::SetValue(const char* section, const char* key, const char* value) {
    dirty_ = true;
    if (section != nullptr && std::strcmp(section, "SYSTEM_COMMAND") == 0) {
        // The script's way to have the file written without closing it.
        if (key != nullptr && value != nullptr && std::strcmp(key, "INI_FILE_FLUSH") == 0 &&
            std::strcmp(value, "NOW") == 0) {
            Serialise();
        }
        return true;
    }
    if (section == nullptr || key == nullptr) return false;
    IniSection* target = MutableSection(section);
    if (target == nullptr) target = AddSection(section);
    auto it = target->keys.find(key);
    if (it == target->keys.end()) {
        it = target->keys.emplace(key, IniKey{key, std::string(), target->count++}).first;
    }
    it->second.value = value != nullptr ? value : "";
    return true;
}

bool IniFile::DeleteKey(const char* section, const char* key) {
    IniSection* found = MutableSection(section);
    if (found == nullptr || key == nullptr) return false;
    auto it = found->keys.find(key);
    if (it == found->keys.end()) return false;
    found->keys.erase(it);
    dirty_ = true;
    return true;
}

bool IniFile::DeleteSection(const char* name) {
    auto it = name != nullptr ? index_.find(std::string_view(name)) : index_.end();
    if (it == index_.end()) return false;
    const size_t position = it->second;
    index_.erase(it);
    sections_.erase(sections_.begin() + std::ptrdiff_t(position));
    for (auto& [sectionName, at] : index_) {
        if (at > position) --at;
    }
    dirty_ = true;
    return true;
}

std::string IniFile::Serialise() {
    std::string text;
    std::vector<const IniKey*> keys;
    // Sections are kept in insertion-id order; keys are held by name and put
    // back in insertion order here.
    for (const IniSection& section : sections_) {
        text.append("[").append(section.name).append("]\r\n");
        keys.clear();
        for (const auto& [name, key] : section.keys) keys.push_back(&key);
        std::sort(keys.begin(), keys.end(),
                  [](const IniKey* a, const IniKey* b) { return a->index < b->index; });
        for (const IniKey* key : keys) {
            text.append(key->key).append("=\"").append(key->value).append("\"\r\n");
        }
    }
    // A failed write keeps the change, so a later flush or the close tries
    // again rather than dropping what the game wrote.
    if (dirty_ && !fileName_.empty() && text.size() <= std::numeric_limits<uint32_t>::max() &&
        LoadSave_WriteFile(fileName_.c_str(), text.data(), uint32_t(text.size()))) {
        dirty_ = false;
    }
    return text;
}

void IniFile::Destroy() {
    Clear();
    fileName_.clear();
    dirty_ = false;
}
