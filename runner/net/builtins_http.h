// The HTTP built-ins' rows, entered by the file family.
#pragma once

#include <span>

#include "runner/core/builtin_row.h"

// http_post_string, http_get, http_get_file, http_request,
// http_get_request_crossorigin, http_set_request_crossorigin,
// http_get_connect_timeout and http_set_connect_timeout, in the file
// family's order.
std::span<const BuiltinRow> Builtins_HttpRows();
