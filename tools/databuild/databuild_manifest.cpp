// SCPT and GLOB from the game's manifest.
#include "tools/databuild/databuild_manifest.h"

namespace databuild {

// Walks the manifest once, giving each entry one script at the same position, and collects global
// scripts' indices on the side. Both lists are built locally, then replace whatever the
// description held.
void ApplyManifest(const vnl::ManifestEntry* entries, size_t count, Description* description) {
    std::vector<Script> scripts;
    std::vector<uint32_t> globals;
    for (size_t i = 0; i < count; ++i) {
        const vnl::ManifestEntry& entry = entries[i];
        Script script;
        script.name = entry.name;
        script.codeIndex = uint32_t(i);
        switch (entry.kind) {
            case vnl::ManifestKind::Constructor:
                script.codeIndex |= 0x80000000u;
                break;
            case vnl::ManifestKind::GlobalScript:
                globals.push_back(uint32_t(i));
                break;
            case vnl::ManifestKind::Event:
                // Marked absent rather than skipped: with entry 2 left out, entry 3 would land at
                // position 2.
                script.present = false;
                break;
            case vnl::ManifestKind::Script:
                break;
        }
        scripts.push_back(script);
    }
    description->scripts = std::move(scripts);
    description->globalScripts = std::move(globals);
}

}  // namespace databuild
