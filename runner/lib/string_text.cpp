// Placeholder expansion, value-to-string conversion, the replacement core and
// list trimming shared by the string built-ins and the runner's messages.
#include "runner/lib/string_text.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "runner/core/arguments.h"
#include "runner/core/shared_string.h"
#include "runner/core/utf8.h"
#include "runner/core/value_array.h"
#include "runner/vm/vm_error.h"

namespace {

// "{0}", "{1}", ...: only grows.
std::vector<std::string>* g_placeholders = nullptr;

// A string value may have no record or a record with no text; both read as empty text, so the
// callers here can take the length of the result without a null check.
const char* TextOfString(const RValue* value) {
    return value->str != nullptr && value->str->text != nullptr ? value->str->text : "";
}

// Copies a text of known length into a new string value.
void SetBytes(RValue* result, const char* bytes, int64_t length) {
    char* text = Value_NewStringText(result, length);
    if (text != nullptr && length > 0) std::memcpy(text, bytes, static_cast<size_t>(length));
}

// The length of the text placeholder j stands for at p, or 0 when p does
// not start with it.
size_t PlaceholderAt(const char* p, int32_t j) {
    // The closing brace is part of the compared text, so "{1" never matches inside "{12}". The
    // comparison stops at a terminator, so p may be close to the end of the format. Zero can mean
    // "no match" because even "{0}" is three bytes long.
    const char* placeholder = PlaceholderCache_Get(j);
    const size_t length = std::strlen(placeholder);
    return std::strncmp(p, placeholder, length) == 0 ? length : 0;
}

}  // namespace

const char* String_NextChar(const char* text) {
    UTF8_DecodeChar(&text);
    return text;
}

const char* String_CharAt(const char* text, int32_t index) {
    // An index of zero or below returns text itself. Each call walks from the start, so the cost
    // grows with index.
    while (index > 0 && *text != '\0') {
        text = String_NextChar(text);
        --index;
    }
    return text;
}

void TextSink::Put(const char* bytes, size_t count) {
    if (data != nullptr && count > 0) std::memcpy(data + length, bytes, count);
    // The length advances in both modes, so a counting pass and a writing pass over the same input
    // end on the same number.
    length += static_cast<int64_t>(count);
}

const char* PlaceholderCache_Get(int32_t index) {
    if (g_placeholders == nullptr) g_placeholders = new std::vector<std::string>();
    // The list's size is the next index to build: with two entries and index 4, this appends
    // "{2}", "{3}" and "{4}". The index must not be negative. Growth can move the strings, so use
    // a returned pointer before asking for a higher index.
    while (static_cast<int32_t>(g_placeholders->size()) <= index) {
        std::string placeholder = "{";
        placeholder += std::to_string(g_placeholders->size());
        placeholder += '}';
        g_placeholders->push_back(std::move(placeholder));
    }
    return (*g_placeholders)[static_cast<size_t>(index)].c_str();
}

void PlaceholderCache_Free() {
    delete g_placeholders;
    // Clearing the pointer lets a later lookup build the list afresh.
    g_placeholders = nullptr;
}

void String_ExpandPlaceholders(TextSink* sink, const char* format, const char* const* texts, int32_t count,
                               bool escapes) {
    if (format == nullptr) return;
    // Escapes are not handled on this path: with no texts, "{{" stays two braces even when escapes
    // is true.
    if (count <= 0) {
        sink->Put(format, std::strlen(format));
        return;
    }
    // copyFrom marks the first literal byte not yet sent to the sink; p runs ahead looking for
    // braces. For "a{0}b" with "xy" the sink gets "a", then "xy", and "b" after the loop.
    const char* copyFrom = format;
    const char* p = format;
    while (*p != '\0') {
        if (*p != '{' && *p != '}') {
            ++p;
            continue;
        }
        bool replaced = false;
        // Placeholders are tried before escapes. With escapes, "{{0}}" gives "{0}", since the
        // first brace starts no placeholder and the pair is consumed whole. Without them the first
        // brace is stepped over, "{0}" matches, and the text ends up between single braces.
        if (*p == '{') {
            for (int32_t j = 0; j < count; ++j) {
                if (size_t length = PlaceholderAt(p, j)) {
                    sink->Put(copyFrom, static_cast<size_t>(p - copyFrom));
                    sink->Put(texts[j], std::strlen(texts[j]));
                    p += length;
                    copyFrom = p;
                    replaced = true;
                    break;
                }
            }
        }
        if (replaced) continue;
        if (escapes && p[1] == p[0]) {
            sink->Put(copyFrom, static_cast<size_t>(p - copyFrom));
            sink->Put(p, 1);
            p += 2;
            copyFrom = p;
            continue;
        }
        ++p;
    }
    sink->Put(copyFrom, static_cast<size_t>(p - copyFrom));
}

void String_ExpandPlaceholdersToValue(RValue* result, const char* format, const char* const* texts, int32_t count,
                                      bool escapes) {
    // Measured first, so the result is reserved once at its size.
    TextSink measure;
    // Both passes must see the same format, texts and escapes, because the second writes into
    // exactly the space the first counted.
    String_ExpandPlaceholders(&measure, format, texts, count, escapes);
    TextSink write;
    write.data = Value_NewStringText(result, measure.length);
    if (write.data == nullptr) return;
    String_ExpandPlaceholders(&write, format, texts, count, escapes);
}

bool String_ExpandArgumentArray(RValue* result, const char* name, const RValue* format, const RValue* list,
                                bool escapes) {
    if (format == nullptr || RValue_Kind(format) != VALUE_STRING) {
        VM_RaiseError("%s :: argument 0 is not a string", name);
        return false;
    }
    if (list == nullptr || RValue_Kind(list) != VALUE_ARRAY) {
        VM_RaiseError("%s :: argument 1 is not an array", name);
        return false;
    }
    const ValueArray* record = list->arr;
    // An array value without a record counts as empty, so the format is then copied unchanged.
    const int32_t count = record != nullptr ? record->length : 0;
    std::vector<const char*> texts(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) texts[static_cast<size_t>(i)] = Arg_GetString(record->items, count, i);
    String_ExpandPlaceholdersToValue(result, TextOfString(format), texts.data(), count, escapes);
    return true;
}

void String_Convert(RValue* result, int32_t argc, RValue* args, bool escapes) {
    if (argc <= 0) {
        SetBytes(result, "", 0);
        return;
    }
    // Tested before the general non-string case, which would otherwise take it. The result is
    // still filled after the error is raised, so the raw storage holds a string.
    if (RValue_Kind(&args[0]) == VALUE_UNSET) {
        VM_RaiseError("STRING argument is unset");
        SetBytes(result, "", 0);
        return;
    }
    // Further arguments are ignored when the first is not a string.
    if (RValue_Kind(&args[0]) != VALUE_STRING) {
        const char* text = Arg_GetString(args, argc, 0);
        SetBytes(result, text, static_cast<int64_t>(std::strlen(text)));
        return;
    }
    if (argc == 1) {
        RValue_CopyConstruct(result, &args[0]);
        return;
    }
    std::vector<const char*> texts(static_cast<size_t>(argc - 1));
    // Argument 1 supplies "{0}", argument 2 supplies "{1}", and so on.
    for (int32_t i = 1; i < argc; ++i) texts[static_cast<size_t>(i - 1)] = Arg_GetString(args, argc, i);
    String_ExpandPlaceholdersToValue(result, TextOfString(&args[0]), texts.data(), argc - 1, escapes);
}

void String_ReplaceCore(const char* text, RValue* result, const char* sub, const char* newText, bool all) {
    const size_t textLength = std::strlen(text);
    const size_t subLength = std::strlen(sub);
    const size_t newLength = std::strlen(newText);
    // An empty sub must not reach the walk: it would match everywhere without moving p forward.
    if (subLength == 0 || subLength > textLength) {
        SetBytes(result, text, static_cast<int64_t>(textLength));
        return;
    }
    // The same walk twice: once to size the result, once to write it.
    auto walk = [&](char* out) {
        int64_t written = 0;
        const char* copyFrom = text;
        const char* end = text + textLength;
        const char* p = text;
        // The remaining-length test keeps the comparison inside the text.
        while (*p != '\0' && static_cast<size_t>(end - p) >= subLength) {
            if (std::memcmp(p, sub, subLength) != 0) {
                p = String_NextChar(p);
                continue;
            }
            const size_t kept = static_cast<size_t>(p - copyFrom);
            if (out != nullptr) {
                std::memcpy(out + written, copyFrom, kept);
                std::memcpy(out + written + static_cast<int64_t>(kept), newText, newLength);
            }
            // For "aXbX" with "X" replaced by "--", each match adds 1 + 2 bytes, 6 in total. With
            // all false the walk stops at 3 and the rest, "bX", makes 5.
            written += static_cast<int64_t>(kept + newLength);
            p += subLength;
            copyFrom = p;
            if (!all) break;
        }
        const size_t rest = static_cast<size_t>(end - copyFrom);
        if (out != nullptr) std::memcpy(out + written, copyFrom, rest);
        return written + static_cast<int64_t>(rest);
    };
    char* out = Value_NewStringText(result, walk(nullptr));
    if (out != nullptr) walk(out);
}

namespace {

// False when an element of the list is not a string.
bool AllStrings(const ValueArray* list) {
    for (int32_t i = 0; i < list->length; ++i) {
        if (RValue_Kind(&list->items[i]) != VALUE_STRING) return false;
    }
    return true;
}

}  // namespace

int32_t String_TrimStartOfList(const char* text, int32_t length, const ValueArray* list) {
    if (list == nullptr) return 0;
    // The whole list is checked first, so a non-string element gives -1 even if an earlier one
    // would match.
    if (!AllStrings(list)) return -1;
    int32_t start = 0;
    // Each match restarts the scan at the first element, so list order matters: "abab" with "a"
    // then "ab" loses only its first byte, because nothing matches "bab".
    for (bool matched = true; matched;) {
        matched = false;
        for (int32_t i = 0; i < list->length; ++i) {
            const char* piece = TextOfString(&list->items[i]);
            const auto n = static_cast<int32_t>(std::strlen(piece));
            // An empty piece would match forever without advancing, so it is skipped.
            if (n == 0 || n > length - start || std::memcmp(text + start, piece, static_cast<size_t>(n)) != 0)
                continue;
            start += n;
            matched = true;
            break;
        }
    }
    return start;
}

int32_t String_TrimEndOfList(const char* text, int32_t length, const ValueArray* list) {
    if (list == nullptr) return length;
    if (!AllStrings(list)) return -1;
    // The end is found without regard to the start form: for "aa" and the list "a", this gives 0
    // while the start form gives 2, so start can exceed end.
    int32_t end = length;
    for (bool matched = true; matched;) {
        matched = false;
        for (int32_t i = 0; i < list->length; ++i) {
            const char* piece = TextOfString(&list->items[i]);
            const auto n = static_cast<int32_t>(std::strlen(piece));
            // Here end is also the number of bytes left, so the length test keeps the comparison
            // from beginning before text.
            if (n == 0 || n > end || std::memcmp(text + end - n, piece, static_cast<size_t>(n)) != 0) continue;
            end -= n;
            matched = true;
            break;
        }
    }
    return end;
}
