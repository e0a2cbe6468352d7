// The rollback flags read by variable writes.
#include "runner/vm/rollback_state.h"

RollbackState g_RollbackState;
