// The dialog built-ins of the interaction family, as two tables that the
// family's registrar enters at their places: the message rows (show_message,
// show_question, show_message_async, show_question_async, show_error,
// show_info, load_info) before the high-score rows, and the entry rows
// (get_integer, get_integer_async, get_string, get_string_async,
// get_login_async) after them.
#pragma once

#include <span>

#include "runner/core/builtin_row.h"

std::span<const BuiltinRow> Builtins_DialogMessageRows();
std::span<const BuiltinRow> Builtins_DialogEntryRows();
// The file-dialog rows (get_open_filename, get_save_filename and their _ext
// forms), entered right after the entry rows.
std::span<const BuiltinRow> Builtins_DialogFileRows();
