// The debug-output built-ins over DebugMessage_Print.
#include "runner/lib/builtins_debug_message.h"

#include "runner/core/scoped_value.h"
#include "runner/lib/string_text.h"
#include "runner/vm/debug_message.h"

// Turns script arguments into one value for DebugMessage_Print. A lone or non-string first value
// goes there as it is, while a format is expanded first; show_debug_message_ext prints nothing
// when its expansion fails.
void F_ShowDebugMessage(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc <= 0) return;
    if (argc == 1 || RValue_Kind(&args[0]) != VALUE_STRING) {
        DebugMessage_Print(&args[0]);
        return;
    }
    // Owns the expanded text until the print is done, so it must stay in scope across both calls.
    ScopedValue text;
    String_Convert(&text.value, argc, args, true);
    DebugMessage_Print(&text.value);
}

void F_ShowDebugMessageExt(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    ScopedValue text;
    if (!String_ExpandArgumentArray(&text.value, "show_debug_message_ext", argc > 0 ? &args[0] : nullptr,
                                    argc > 1 ? &args[1] : nullptr, true))
        return;
    DebugMessage_Print(&text.value);
}

namespace {

const BuiltinRow kRows[] = {
    {"show_debug_message", -1, F_ShowDebugMessage},
    {"show_debug_message_ext", 2, F_ShowDebugMessageExt},
};

}  // namespace

std::span<const BuiltinRow> Builtins_DebugMessageRows() { return kRows; }
