// The flexpanel_* built-ins: nodes made, linked, named and measured, trees
// laid out and read back, the rounding scale, and the style getters and
// setters. Main thread only.
#pragma once

#include <cstdint>
#include <span>

#include "runner/core/builtin_row.h"
#include "runner/ui/flex/flex.h"

struct RValue;

// Registers the 70 built-ins in order: the node and layout ones, the style
// getters, then the style setters. Once, while the runner registers its
// built-ins at start-up.
void FlexPanel_RegisterBuiltins();
// The style getters' and setters' rows, in registration order.
std::span<const BuiltinRow> FlexPanel_StyleGetterRows();
std::span<const BuiltinRow> FlexPanel_StyleSetterRows();
// The node of a "flexpanel" argument at a zero-based position; a rejected
// reference raises the reference message and, when errors are suppressed
// (the raise returns), "invalid flexpanel node at argument %d". Null then.
YGNodeRef FlexPanel_NodeArgument(const RValue* args, int32_t argc, int32_t index);
