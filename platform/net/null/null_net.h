// The null socket backend: no socket can be made, and every call fails with
// "network is down".
#pragma once

#include "platform/net/net_calls.h"

// The null backend's table.
const NetCalls& NullNet_Calls();
