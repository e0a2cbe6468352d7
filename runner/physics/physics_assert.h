// The physics layer's checks: every internal check of the physics layer
// passes its outcome and its text through one handler. By default the
// handler is silent; with reporting on (physics_debug) a failed check is
// raised as a runtime error. Main thread only.
#pragma once

// The handler: whether the check held, and its text.
using PhysicsAssertHandler = void (*)(bool held, const wchar_t* text);

// Installs the reporting handler (true) or the silent one (false).
void PhysicsAssert_SetReporting(bool reporting);
// Whether the reporting handler is installed.
bool PhysicsAssert_Reporting();
// Hands a check's outcome and text to the installed handler.
void PhysicsAssert_Check(bool held, const wchar_t* text);
