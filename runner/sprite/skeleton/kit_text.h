// Error texts of the skeleton kit's readers: printf formatting into a text,
// and the length at which a name from outside input is cut in them.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string_view>

namespace skel {

// At most 64 bytes of a name go into an error text ("%.*s").
inline int NameLength(std::string_view s) { return int(s.size() < 64 ? s.size() : 64); }

// Replaces *out (a std::string or KitString) by the formatted text, cut at
// 320 bytes.
template <class Text>
void FormatInto(Text* out, const char* format, va_list args) {
    char buffer[320];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    out->assign(buffer);
}

}  // namespace skel
