// The object built-ins (object_exists, object_get_*, object_set_*,
// object_is_ancestor) and the event built-ins (event_inherited,
// event_perform, event_perform_object, event_user, event_perform_async).
#pragma once

#include <span>

#include "runner/vm/function_registry.h"

// Points the object rows of the resource family at their implementations
// (Function_Replace), so the family keeps its order. The rows must exist.
void Builtins_ObjectResource_Install();
// Registers the five event built-ins, in their family's order.
void Builtins_Event_Register();
// alarm_set and alarm_get, for the miscellaneous family's table; both raise
// when self is not an instance.
std::span<const BuiltinRow> Builtins_AlarmRows();
