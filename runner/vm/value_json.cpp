// The JSON writer behind "-jsonErrors".
#include "runner/vm/value_json.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "runner/core/object.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_array.h"
#include "runner/core/value_hooks.h"
#include "runner/vm/code_variable.h"

namespace {

// The member slot that text and JSON conversions never list.
constexpr int32_t kHiddenSlot = 99999;

// Appends one value tree to a string by recursion: Value picks the form by kind, and Array and
// Object call back into Value for what they hold. open_ lists the containers between the root and
// the current value, so a container that holds itself ends as null instead of recursing forever,
// while one that merely appears twice side by side is written out both times.
class JsonWriter {
public:
    explicit JsonWriter(std::string* out) : out_(*out) {}

    // depth is the nesting level of the line the value starts on; the caller has already written
    // that line's indent. An array in a member of the root object gets depth 1: its items are
    // indented by 4 spaces and its closing bracket by 2.
    void Value(const RValue* value, int depth) {
        switch (RValue_Kind(value)) {
            case VALUE_REAL:
                Number(value->real);
                break;
            case VALUE_INT32:
                Append("%d", value->v32);
                break;
            case VALUE_INT64:
                Append("%" PRId64, value->v64);
                break;
            case VALUE_BOOL:
                // A bool keeps its state in the real field, not in v32.
                out_ += value->real != 0 ? "true" : "false";
                break;
            case VALUE_STRING:
                String(value->str && value->str->text ? value->str->text : "");
                break;
            case VALUE_ARRAY:
                Array(value->arr, depth);
                break;
            case VALUE_OBJECT:
                Object(value->obj, depth);
                break;
            // A reference has no JSON form, so its text form goes out as a quoted string. String
            // copies the bytes into out_, so the buffer can be freed right after.
            case VALUE_REF: {
                TextBuffer text{};
                TextBuffer_AppendValue(&text, value);
                String(text.data ? text.data : "");
                TextBuffer_Free(&text);
                break;
            }
            // An unset array item lands here too, which keeps the items after it at their
            // positions.
            default:
                out_ += "null";
                break;
        }
    }

private:
    // Output past 63 characters would be cut; the longest use, a 64-bit integer, needs 20.
    __attribute__((format(printf, 2, 3))) void Append(const char* format, ...) {
        char text[64];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        out_ += text;
    }

    // The shortest of 15 or 17 significant digits that reads back exactly.
    void Number(double real) {
        // JSON has no literal for NaN or the infinities.
        if (!std::isfinite(real)) {
            out_ += "null";
            return;
        }
        char text[40];
        std::snprintf(text, sizeof text, "%.15g", real);
        // 0.1 reads back from "0.1" and stays short; 0.1 + 0.2 gives "0.3" at 15 digits, which
        // reads back as another double, so it becomes 0.30000000000000004.
        if (std::strtod(text, nullptr) != real) std::snprintf(text, sizeof text, "%.17g", real);
        out_ += text;
    }

    // The bytes are read as unsigned so that those of UTF-8 sequences, 0x80 and up, pass through
    // unchanged instead of comparing below 0x20.
    void String(const char* text) {
        out_ += '"';
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
            switch (*p) {
                case '"':
                    out_ += "\\\"";
                    break;
                case '\\':
                    out_ += "\\\\";
                    break;
                case '\n':
                    out_ += "\\n";
                    break;
                case '\r':
                    out_ += "\\r";
                    break;
                case '\t':
                    out_ += "\\t";
                    break;
                case '\b':
                    out_ += "\\b";
                    break;
                case '\f':
                    out_ += "\\f";
                    break;
                default:
                    if (*p < 0x20) {
                        Append("\\u%04x", unsigned(*p));
                    } else {
                        out_ += char(*p);
                    }
            }
        }
        out_ += '"';
    }

    void Indent(int depth) { out_.append(size_t(depth) * 2, ' '); }

    // Returns false, adding nothing, when the container is already being written. After true the
    // caller must pop open_ once it is done.
    bool Enter(const void* container) {
        if (std::find(open_.begin(), open_.end(), container) != open_.end()) return false;
        open_.push_back(container);
        return true;
    }

    void Array(ValueArray* record, int depth) {
        // A missing array reads as empty; one already open is a cycle and becomes null. Neither
        // path has pushed, so neither pops.
        if (!record || !Enter(record)) {
            out_ += record ? "null" : "[]";
            return;
        }
        if (record->length == 0) {
            out_ += "[]";
        } else {
            out_ += "[\n";
            for (int32_t i = 0; i < record->length; ++i) {
                Indent(depth + 1);
                Value(&record->items[i], depth + 1);
                out_ += i + 1 < record->length ? ",\n" : "\n";
            }
            Indent(depth);
            out_ += ']';
        }
        open_.pop_back();
    }

    void Object(ZQObjectBase* object, int depth) {
        if (!object || object->objectKind == OBJECT_KIND_METHOD || !Enter(object)) {
            out_ += "null";
            return;
        }
        std::vector<std::pair<int32_t, const RValue*>> members;
        if (const VarMap* map = object->members) {
            for (int32_t i = 0; i < map->capacity; ++i) {
                const VarMapEntry& entry = map->entries[i];
                // The walk covers the whole capacity, so entries that hold no member (hash 0) are
                // passed over.
                if (entry.hash == 0 || entry.slot == kHiddenSlot) continue;
                const RValue* cell = entry.cell;
                if (RValue_Kind(cell) == VALUE_UNSET) continue;
                // Left out here, since Object would otherwise write the member as null.
                if (RValue_Kind(cell) == VALUE_OBJECT && cell->obj &&
                    cell->obj->objectKind == OBJECT_KIND_METHOD) {
                    continue;
                }
                members.emplace_back(entry.slot, cell);
            }
        }
        // Slot order keeps the output independent of where the hash map placed the entries.
        std::sort(members.begin(), members.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        if (members.empty()) {
            out_ += "{}";
        } else {
            out_ += "{\n";
            for (size_t i = 0; i < members.size(); ++i) {
                Indent(depth + 1);
                String(Variable_NameOf(nullptr, members[i].first));
                out_ += ": ";
                Value(members[i].second, depth + 1);
                out_ += i + 1 < members.size() ? ",\n" : "\n";
            }
            Indent(depth);
            out_ += '}';
        }
        open_.pop_back();
    }

    std::string& out_;
    std::vector<const void*> open_;
};

}  // namespace

std::string Value_ToJson(const RValue* value) {
    std::string out;
    JsonWriter(&out).Value(value, 0);
    return out;
}
