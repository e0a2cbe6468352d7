// Fuzz target for the ini reader and writer: the bytes are parsed as ini
// text, every section and key found is read back, and the ini rendered and
// parsed again must give the same sections, keys and values in the same
// order. Values are rendered in double quotes without escaping, so a value
// that holds a double quote comes back cut before it; nothing else changes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "runner/data/ini.h"

namespace {

// The keys of a section in insertion order.
std::vector<const IniKey*> KeysInOrder(const IniSection& section) {
    std::vector<const IniKey*> sorted;
    for (const auto& [name, key] : section.keys) sorted.push_back(&key);
    std::sort(sorted.begin(), sorted.end(),
              [](const IniKey* a, const IniKey* b) { return a->index < b->index; });
    return sorted;
}

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    IniFile ini;
    ini.LoadFromText(reinterpret_cast<const char*>(data), size);
    for (const IniSection& section : ini.Sections()) {
        for (const auto& [name, key] : section.keys) {
            // Look-ups take C strings: names holding a NUL byte are found by
            // their first part only.
            const IniKey* found = ini.FindKey(section.name.c_str(), name.c_str());
            const bool plain = section.name.find('\0') == std::string::npos &&
                               name.find('\0') == std::string::npos;
            if (plain) {
                Check(found == &key);
            }
        }
    }

    const std::string rendered = ini.Serialise();
    IniFile again;
    again.LoadFromText(rendered.data(), rendered.size());
    Check(again.Sections().size() == ini.Sections().size());
    bool cut = false;
    for (size_t i = 0; i < ini.Sections().size(); ++i) {
        const IniSection& before = ini.Sections()[i];
        const IniSection& after = again.Sections()[i];
        Check(before.name == after.name);
        const std::vector<const IniKey*> keysBefore = KeysInOrder(before);
        const std::vector<const IniKey*> keysAfter = KeysInOrder(after);
        Check(keysBefore.size() == keysAfter.size());
        for (size_t k = 0; k < keysBefore.size(); ++k) {
            Check(keysBefore[k]->key == keysAfter[k]->key);
            const std::string& value = keysBefore[k]->value;
            const size_t quote = value.find('"');
            cut |= quote != std::string::npos;
            Check(keysAfter[k]->value == value.substr(0, quote));
        }
    }
    // Once no value is cut, rendering is a fixed point.
    if (!cut) Check(again.Serialise() == rendered);
    return 0;
}
