// The null native-library backend: no library opens.
#pragma once

#include "platform/dl/dl_calls.h"

// The null backend's table.
const DlCalls& NullDl_Calls();
