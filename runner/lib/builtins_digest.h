// The digest and base64 built-ins (md5_string_utf8, md5_string_unicode,
// md5_file, the sha1_* forms, base64_encode, base64_decode), as rows the
// platform family enters at their place.
#pragma once

#include <span>

#include "runner/lib/builtin_table.h"

// base64_encode, base64_decode, md5_string_unicode, md5_string_utf8,
// md5_file, sha1_string_unicode, sha1_string_utf8, sha1_file, in that order.
std::span<const BuiltinRow> Builtins_DigestRows();
