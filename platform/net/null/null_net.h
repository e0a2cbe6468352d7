// The null socket backend: no socket can be made, and every call fails with
// "network is down"; and the null client stream backend, which opens none.
#pragma once

#include "platform/net/net_calls.h"
#include "platform/net/net_transport.h"

// The null backend's table.
const NetCalls& NullNet_Calls();
// The null client stream backend (null_transport.cpp).
const NetTransportBackend& NullNet_Transport();
