// The POSIX native-library backend over dlopen.
#pragma once

#include "platform/dl/dl_calls.h"

// The backend's table.
const DlCalls& PosixDl_Calls();
