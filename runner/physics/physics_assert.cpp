// The silent and the reporting handler of the physics layer's checks.
#include "runner/physics/physics_assert.h"

#include <cstdio>

#include "runner/vm/vm_error.h"

namespace {

void Silent(bool, const wchar_t*) {}

void Report(bool held, const wchar_t* text) {
    if (held) return;
    char message[1024] = {};
    // A text the locale cannot convert reports as empty rather than cut.
    if (std::snprintf(message, sizeof message, "%ls", text != nullptr ? text : L"") < 0) message[0] = '\0';
    VM_RaiseError("%s", message);
}

PhysicsAssertHandler g_handler = Silent;

}  // namespace

void PhysicsAssert_SetReporting(bool reporting) { g_handler = reporting ? Report : Silent; }

bool PhysicsAssert_Reporting() { return g_handler == Report; }

void PhysicsAssert_Check(bool held, const wchar_t* text) { g_handler(held, text); }
