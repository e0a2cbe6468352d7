// The native debugger that may trace this process: whether one is attached,
// and a break into it that a process no debugger traces survives.
#pragma once

// True when a tracer (a native debugger) is attached to this process.
// Any thread.
bool Debugger_IsAttached();
// Stops in the attached debugger (SIGTRAP) and answers true; without one
// does nothing and answers false, so the caller goes on. Any thread.
bool Debugger_BreakIfAttached();
