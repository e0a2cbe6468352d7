// The script runtime's own row of the built-in families: the internal
// built-ins that the platform family's registrar adds. The family list
// itself lives with the runner (runner/app/builtin_families.h).
#pragma once

// Adds the internal built-ins of the script runtime. Called by the platform
// family's registrar while the built-in families are registered.
void VM_RegisterInternalFunctions();
