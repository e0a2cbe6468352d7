// The SCPT and GLOB chunks of a game taken from its manifest (the list of
// compiled functions that also makes the runtime's script table), so that
// SCPT entry i names script-table record i.
#pragma once

#include <cstddef>

#include "runner/vm/authoring_manifest.h"
#include "tools/databuild/databuild.h"

namespace databuild {

// Sets the description's scripts and global scripts from the manifest:
// entry i becomes SCPT entry i with code index i (bit 31 set for a
// constructor); event functions are absent entries, since they are no
// scripts; global scripts are listed in GLOB in manifest order.
void ApplyManifest(const vnl::ManifestEntry* entries, size_t count, Description* description);

}  // namespace databuild
