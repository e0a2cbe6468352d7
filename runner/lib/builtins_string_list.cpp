// The string built-ins that work over lists of pieces: trimming (white space
// or a list of strings), splitting into arrays, joining and concatenating
// values or a range of an array, and calling a method for each character.
#include <algorithm>
#include <cstring>
#include <vector>

#include "runner/core/arguments.h"
#include "runner/core/scoped_value.h"
#include "runner/core/shared_string.h"
#include "runner/core/utf8.h"
#include "runner/core/value_array.h"
#include "runner/lib/array_range.h"
#include "runner/lib/array_support.h"
#include "runner/lib/builtins_string.h"
#include "runner/lib/string_text.h"
#include "runner/vm/vm_error.h"

namespace {

// Turns script arguments into string and array results, working on UTF-8 text through byte
// pointers and offsets. The public built-ins are mostly thin: they check the arguments, pick the
// trim side, delimiters or array range, and hand over to Trim, Split or SetJoined. Text built here
// is written into storage requested for the result value at its exact length. Splitting needs its
// result array created before Split runs, since Split only appends pieces to it. string_foreach
// has its own loop, which cuts one character at a time and passes it to a script method.
void SetBytes(RValue& result, const char* bytes, int64_t length) {
    char* text = Value_NewStringText(&result, length);
    if (text != nullptr && length > 0) std::memcpy(text, bytes, static_cast<size_t>(length));
}

// Texts joined with a separator, reserved once at the joined size.
void SetJoined(RValue& result, const std::vector<const char*>& texts, const char* separator) {
    const size_t separatorLength = std::strlen(separator);
    std::vector<size_t> lengths(texts.size());
    int64_t total = 0;
    for (size_t i = 0; i < texts.size(); ++i) {
        lengths[i] = std::strlen(texts[i]);
        // The separator is counted from the second text on, matching the copy loop below, which
        // must write exactly this many bytes. Texts "a", "bc" and "d" with ", " give 1 + 4 + 3 =
        // 8.
        total += static_cast<int64_t>(lengths[i] + (i > 0 ? separatorLength : 0));
    }
    char* out = Value_NewStringText(&result, total);
    if (out == nullptr) return;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) {
            std::memcpy(out, separator, separatorLength);
            out += separatorLength;
        }
        std::memcpy(out, texts[i], lengths[i]);
        out += lengths[i];
    }
}

// The texts of the elements of a range of an array.
std::vector<const char*> RangeTexts(const ValueArray* record, const ArrayRange& range) {
    std::vector<const char*> texts(static_cast<size_t>(range.count));
    for (int32_t i = 0; i < range.count; ++i) {
        texts[static_cast<size_t>(i)] = Arg_GetString(record->items, record->length, range.At(i));
    }
    return texts;
}

enum class TrimSide { kStart, kEnd, kBoth };

// Trimming with white space or with a list of strings (argument 1).
void Trim(RValue& result, int argc, RValue* args, TrimSide side, const char* name, const char* countError) {
    if (argc != 1 && argc != 2) {
        VM_RaiseError("%s", countError);
        return;
    }
    const char* text = Arg_GetString(args, argc, 0);
    const auto length = static_cast<int32_t>(std::strlen(text));
    int32_t start = 0;
    int32_t end = length;
    if (argc == 2) {
        const ValueArray* list = Arg_GetArray(args, argc, 1, false);
        if (list == nullptr) return;
        // Offsets are in bytes. A negative answer means the list held something other than
        // strings, and it is kept in start so the check below can raise the error.
        if (side != TrimSide::kEnd) start = String_TrimStartOfList(text, length, list);
        // A failed start pass skips this one, since text + start would then point before the text.
        if (start >= 0 && side != TrimSide::kStart) {
            // The end pass sees only what the start pass left, so its answer is relative to start:
            // with length 6, start 2 and 3 bytes kept, end becomes 5. This also keeps the two cuts
            // from crossing.
            const int32_t kept = String_TrimEndOfList(text + start, length - start, list);
            end = kept < 0 ? -1 : start + kept;
        }
        if (start < 0 || end < 0) {
            VM_RaiseError("%s :: argument1 should be an array of strings", name);
            return;
        }
    } else {
        const char* p = text;
        if (side != TrimSide::kEnd) {
            while (*p != '\0' && UTF8_IsWhitespace(p)) p = String_NextChar(p);
            start = static_cast<int32_t>(p - text);
        }
        if (side != TrimSide::kStart) {
            // UTF-8 characters vary in length, so the end is found by walking forward and moving
            // it past each character that is not white space. For "  ab c " start is 2 and end
            // goes 3, 4, 6, leaving "ab c". Text of white space alone leaves end equal to start,
            // an empty result.
            end = start;
            for (const char* q = text + start; *q != '\0';) {
                const bool blank = UTF8_IsWhitespace(q);
                q = String_NextChar(q);
                if (!blank) end = static_cast<int32_t>(q - text);
            }
        }
    }
    SetBytes(result, text + start, end - start);
}

void PushText(ValueArray* record, const char* bytes, int64_t length) {
    RValue piece{};
    RValue_InitUndefined(&piece);
    SetBytes(piece, bytes, length);
    Array_PushValueTo(record, &piece);
    RValue_Free(&piece);
}

// The split walk over one or more delimiters (the first that matches at a
// position wins; empty ones never match).
void Split(RValue& result, int argc, RValue* args, const std::vector<const char*>& delimiters) {
    ValueArray* pieces = result.arr;
    const bool removeEmpty = argc > 2 && Arg_GetBool(args, argc, 2);
    const double most = argc > 3 ? Arg_GetReal(args, argc, 3) : 2147483647.0;
    const char* text = Arg_GetString(args, argc, 0);
    const char* end = text + std::strlen(text);
    std::vector<size_t> lengths;
    for (const char* delimiter : delimiters) lengths.push_back(std::strlen(delimiter));
    const char* pieceStart = text;
    const char* p = text;
    double splits = 0;
    while (*p != '\0' && splits < most) {
        const auto rest = static_cast<size_t>(end - p);
        bool fits = false;
        size_t matched = 0;
        for (size_t d = 0; d < delimiters.size(); ++d) {
            if (lengths[d] == 0 || lengths[d] > rest) continue;
            fits = true;
            if (std::memcmp(p, delimiters[d], lengths[d]) == 0) {
                matched = lengths[d];
                break;
            }
        }
        // No delimiter is short enough for the remaining bytes, and the rest only shrinks, so no
        // later position can match. A list that is empty or holds only empty delimiters also ends
        // here at once, leaving the text as one piece.
        if (!fits) break;
        if (matched == 0) {
            // Steps a whole character, so that a delimiter is compared only at character starts
            // and not inside a multi-byte one.
            p = String_NextChar(p);
            continue;
        }
        if (p > pieceStart || !removeEmpty) PushText(pieces, pieceStart, p - pieceStart);
        p += matched;
        pieceStart = p;
        splits += 1;
    }
    // Whatever follows the last cut is the final piece, uncut delimiters included: "a,b,c" with a
    // limit of 1 gives "a" and "b,c". Text ending in a delimiter yields a last empty piece unless
    // those are removed, and so does empty text.
    if (end > pieceStart || !removeEmpty) PushText(pieces, pieceStart, end - pieceStart);
}

}  // namespace

void F_StringTrimStart(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Trim(result, argc, args, TrimSide::kStart, "string_trim_start",
         "string_trim_start:: function expects either 1 or 2 arguments");
}

void F_StringTrimEnd(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Trim(result, argc, args, TrimSide::kEnd, "string_trim_end",
         "string_trim_end :: function expects either 1 or 2 arguments");
}

void F_StringTrim(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Trim(result, argc, args, TrimSide::kBoth, "string_trim", "string_trim :: function expects either 1 or 2 arguments");
}

void F_StringSplit(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    ValueArray* pieces = ArrayResult_New(result);
    const char* delimiter = Arg_GetString(args, argc, 1);
    const bool whole = (argc > 3 && Arg_GetReal(args, argc, 3) <= 0) || *delimiter == '\0';
    if (whole) {
        // The argument goes in as the value it is, without being read as text, and the
        // remove-empty option is not consulted, so the array has one element even for empty text.
        Array_PushValueTo(pieces, Arg_GetValue(args, argc, 0));
        return;
    }
    Split(result, argc, args, {delimiter});
}

void F_StringSplitExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    ArrayResult_New(result);
    if (argc < 2 || RValue_Kind(&args[1]) != VALUE_ARRAY) {
        VM_RaiseError("string_split_ext :: argument 1 is not an array");
        return;
    }
    if (argc > 3 && Arg_GetReal(args, argc, 3) <= 0) {
        Array_PushValueTo(result.arr, &args[0]);
        return;
    }
    const ValueArray* list = args[1].arr;
    std::vector<const char*> delimiters;
    for (int32_t i = 0; list != nullptr && i < list->length; ++i) {
        delimiters.push_back(Arg_GetString(list->items, list->length, i));
    }
    Split(result, argc, args, delimiters);
}

void F_StringJoin(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 2) {
        SetBytes(result, "", 0);
        return;
    }
    const char* separator = Arg_GetString(args, argc, 0);
    std::vector<const char*> texts;
    for (int i = 1; i < argc; ++i) texts.push_back(Arg_GetString(args, argc, i));
    SetJoined(result, texts, separator);
}

void F_StringJoinExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 2 || RValue_Kind(&args[1]) != VALUE_ARRAY) {
        VM_RaiseError("string_join_ext :: argument 1 is not an array");
        return;
    }
    const char* separator = Arg_GetString(args, argc, 0);
    const ValueArray* record = args[1].arr;
    const int32_t length = record != nullptr ? record->length : 0;
    ArrayRange range;
    // The range arguments are read even for an empty array, so when they are refused the function
    // leaves without setting result, before the empty case is reached.
    if (!ArrayRange_Read(args, argc, 2, length, "string_join_ext", ArrayBounds::kNonZeroOffset, false, &range))
        return;
    // A null record has length 0 here, so this return also keeps RangeTexts from dereferencing it.
    if (length == 0) {
        SetBytes(result, "", 0);
        return;
    }
    SetJoined(result, RangeTexts(record, range), separator);
}

void F_StringConcat(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc <= 0) {
        VM_RaiseError("string_concat :: needs at least 1 argument to operate on");
        return;
    }
    // A lone string is taken over as a value copy, which skips measuring and rebuilding its text;
    // a lone number takes the path below and becomes text.
    if (argc == 1 && RValue_Kind(&args[0]) == VALUE_STRING) {
        RValue_CopyConstruct(&result, &args[0]);
        return;
    }
    std::vector<const char*> texts;
    for (int i = 0; i < argc; ++i) texts.push_back(Arg_GetString(args, argc, i));
    SetJoined(result, texts, "");
}

void F_StringConcatExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 1 || RValue_Kind(&args[0]) != VALUE_ARRAY) {
        VM_RaiseError("string_concat_ext :: argument 0 is not an array");
        return;
    }
    const ValueArray* record = args[0].arr;
    const int32_t length = record != nullptr ? record->length : 0;
    ArrayRange range;
    if (!ArrayRange_Read(args, argc, 1, length, "string_concat_ext", ArrayBounds::kNonZeroOffset, false, &range))
        return;
    if (length == 0) {
        SetBytes(result, "", 0);
        return;
    }
    SetJoined(result, RangeTexts(record, range), "");
}

void F_StringForeach(RValue&, CInstance* self, CInstance* other, int argc, RValue* args) {
    const char* text = Arg_GetString(args, argc, 0);
    auto* selfObject = reinterpret_cast<ZQObjectBase*>(self);
    auto* otherObject = reinterpret_cast<ZQObjectBase*>(other);
    const RValue* method = Arg_GetMethod(args, argc, 1, selfObject, otherObject);
    if (method == nullptr || *text == '\0') return;
    std::vector<int32_t> starts;
    for (const char* p = text; *p != '\0'; p = String_NextChar(p)) starts.push_back(static_cast<int32_t>(p - text));
    const auto chars = static_cast<int32_t>(starts.size());
    // The byte length is added as an extra start, so that starts[index + 1] is the end of the last
    // character too. For "aé" the list is 0, 1, 3, and index 1 covers the two bytes from offset 1.
    // chars is taken before this, so it does not count the extra entry.
    starts.push_back(static_cast<int32_t>(std::strlen(text)));
    const int64_t pos = argc > 2 ? Arg_GetInt32(args, argc, 2) : 1;
    // Positions start at 1, while negative ones count back from the end and stay as they are; 0 is
    // treated like 1. With 5 characters, positions -5 to 5 pass, and 6 becomes index 5 and is
    // refused.
    const int64_t p = pos > 0 ? pos - 1 : pos;
    if (p < -chars || p >= chars) {
        VM_Warning("string_foreach :: index is not within the string bounds.\n");
        return;
    }
    const double count = argc > 3 ? Arg_GetReal(args, argc, 3) : static_cast<double>(chars);
    ArrayRange range;
    ArrayRange_Make(chars, static_cast<double>(p), count, ArrayBounds::kNone, &range);
    for (int32_t i = 0; i < range.count; ++i) {
        const int32_t index = range.At(i);
        RValue call[2];
        RValue_InitUndefined(&call[0]);
        SetBytes(call[0], text + starts[static_cast<size_t>(index)],
                 starts[static_cast<size_t>(index) + 1] - starts[static_cast<size_t>(index)]);
        RValue_InitReal(&call[1], index + 1);
        ScopedValue answer;
        // Frees the piece when the loop body is left, also if the method call exits by an
        // exception. The method's answer is not read, so it cannot end the loop.
        struct Release {
            RValue* piece;
            ~Release() { RValue_Free(piece); }
        } release{&call[0]};
        Method_Invoke(selfObject, otherObject, &answer.value, method, 2, call);
    }
}
