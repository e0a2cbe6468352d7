// Fuzz target for the ini reader: the bytes are parsed as ini text and every
// section and key found is read back.
#include <cstddef>
#include <cstdint>

#include "runner/data/ini.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    IniFile ini;
    ini.LoadFromText(reinterpret_cast<const char*>(data), size);
    volatile size_t sink = 0;
    for (const IniSection& section : ini.Sections()) {
        for (const auto& [name, key] : section.keys) {
            const IniKey* found = ini.FindKey(section.name.c_str(), name.c_str());
            sink = sink + (found ? found->value.size() : 0) + key.value.size();
        }
    }
    return 0;
}
