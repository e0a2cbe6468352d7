// The library state's start-up pieces that its tests reach on their own: the
// runtime version the library was built against and the rule that reads it.
#pragma once

#include "textlib/textlib.h"

namespace textlib {

// The runtime version text the library reads (this runner has none of its
// own), and the one its texture-group warning names.
inline constexpr const char* kRuntimeVersion = "2026.0.0.23";
inline constexpr const char* kWarningRuntimeVersion = "1.0.0.0";

// Sets __vnVersionMajor, __vnVersionMinor, __vnVersionPatch and
// __vnVersionBuild of the state from a version text "major.minor.patch.build"
// (parts not read stay 0, with the warning "Warning! Failed to obtain runtime
// version" traced), then __vnMightRemoveUnusedAssets by the version rule.
void ApplyRuntimeVersion(vnl::Frame& frame, const vnl::Value& system, const char* versionText);

}  // namespace textlib
