// Start-up of the script runtime: joins the layers below it to the runtime's
// error path and name tables. Called once per run by start-up, never from a
// static initialiser, so that code run without it (tools, tests) keeps the
// core's own behaviour.
#pragma once

// Makes every core runtime error a script runtime error (VM_RaiseError), lets
// script objects find member slots through the variable-name tables, and lets
// the built-in registry's name lookup find loaded scripts. Main thread.
void VM_Init();
// Undoes VM_Init at the end of a pass, so that the next pass starts as the
// first did: core errors are logged again until its own VM_Init. Main thread.
void VM_Shutdown();
