/* The test library's C code: the record's header compiles as C, and a
 * variadic slot is called from C as a C library would call it. */
#include "runner/vm/runner_interface.h"

void extc_log(const ZQRunnerInterface* record, int n);

void extc_log(const ZQRunnerInterface* record, int n) { record->OutputLog("from C %d and %s\n", n, "more"); }
