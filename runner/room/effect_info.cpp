// Effect infos from JSON text and from the FEDS chunk.
#include "runner/room/effect_info.h"

#include <json-c/json.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "runner/core/load_budget.h"
#include "runner/core/log.h"
#include "runner/core/value_convert.h"
#include "runner/gfx/data_view.h"
#include "runner/lib/json.h"

namespace {

// Values a block may hold at most, whatever the budget: a parameter is a
// shader uniform, never megabytes.
constexpr int64_t kMaxBlockValues = 1 << 16;

// Parses and releases the json-c object of a text.
struct JsonText {
    // Null text counts as text that does not parse, so callers need to test only object.
    explicit JsonText(const char* text) : object(text != nullptr ? JSON_ParseWhole(text) : nullptr) {}
    ~JsonText() {
        if (object != nullptr) json_object_put(object);
    }
    // A copy would release the same json-c object twice.
    JsonText(const JsonText&) = delete;
    JsonText& operator=(const JsonText&) = delete;
    json_object* object;
};

// The result is borrowed from the parent object and lasts only as long as the JsonText does. A
// member whose value is JSON null gives null too, so it counts as absent.
json_object* Member(json_object* object, const char* key) {
    json_object* found = nullptr;
    return json_object_object_get_ex(object, key, &found) ? found : nullptr;
}

std::string TextOf(json_object* object, const char* key) {
    json_object* found = Member(object, key);
    if (found == nullptr) return std::string();
    // json-c turns other values into text as well, so a number 5 gives "5". The text belongs to
    // the JSON object and is therefore copied.
    const char* text = json_object_get_string(found);
    return text != nullptr ? std::string(text) : std::string();
}

// Words are matched exactly, case included, and word must not be null. For an unknown type
// AppendValue and ZeroBlock store no values.
int32_t TypeOf(const char* word) {
    static const struct {
        const char* word;
        int32_t type;
    } kTypes[] = {{"float", EFFECT_PARAMETER_FLOAT},
                  {"int", EFFECT_PARAMETER_INT},
                  {"bool", EFFECT_PARAMETER_BOOL},
                  {"sampler", EFFECT_PARAMETER_SAMPLER}};
    for (const auto& row : kTypes) {
        if (std::strcmp(word, row.word) == 0) return row.type;
    }
    return EFFECT_PARAMETER_UNKNOWN;
}

// A whole number read from JSON, kept within int32.
// A number of the text, made an int32 or a float without the undefined
// conversions of NaN or of a value past the type's range.
int32_t Int32Of(json_object* object) {
    // Only doubles need this conversion: json-c itself limits whole numbers to the int32 range.
    if (json_object_is_type(object, json_type_double)) return Real_TruncateToInt32(json_object_get_double(object));
    return json_object_get_int(object);
}
float FloatOf(json_object* object) {
    const double value = json_object_get_double(object);
    // NaN is passed on as NaN. Other values are limited first, so 1e300 becomes FLT_MAX.
    if (std::isnan(value)) return float(value);
    return float(std::clamp(value, -double(FLT_MAX), double(FLT_MAX)));
}

// Appends value converted by the parameter's type.
void AppendValue(EffectValueBlock* block, int32_t type, json_object* value) {
    // The type picks which one of the block's four lists grows. A JSON null in an array arrives
    // here as a null pointer, which json-c reads as 0, false or no text.
    switch (type) {
        case EFFECT_PARAMETER_FLOAT:
            block->floats.push_back(FloatOf(value));
            break;
        case EFFECT_PARAMETER_INT:
            block->ints.push_back(Int32Of(value));
            break;
        case EFFECT_PARAMETER_BOOL:
            block->bools.push_back(json_object_get_boolean(value) ? 1 : 0);
            break;
        case EFFECT_PARAMETER_SAMPLER: {
            const char* text = json_object_get_string(value);
            block->texts.emplace_back(text != nullptr ? text : "");
            break;
        }
        default:
            break;
    }
}

// A block of n zero values of the type.
void ZeroBlock(EffectValueBlock* block, int32_t type, size_t n) {
    block->present = true;
    switch (type) {
        case EFFECT_PARAMETER_FLOAT:
            block->floats.assign(n, 0.0f);
            break;
        case EFFECT_PARAMETER_INT:
            block->ints.assign(n, 0);
            break;
        case EFFECT_PARAMETER_BOOL:
            block->bools.assign(n, 0);
            break;
        case EFFECT_PARAMETER_SAMPLER:
            block->texts.assign(n, std::string());
            break;
        default:
            break;
    }
}

// Reads one block from the array key (else the array other), or from the
// single value key (else other) when the parameter is one value.
void ReadBlock(json_object* object, const char* key, const char* other, const EffectParameterInfo& p,
               EffectValueBlock* block) {
    json_object* array = Member(object, key);
    // A key that is there but holds no array does not hide an array under the other key.
    if (array == nullptr || !json_object_is_type(array, json_type_array)) array = Member(object, other);
    const size_t n = size_t(p.ValueCount());
    if (array != nullptr && json_object_is_type(array, json_type_array)) {
        // The block gets its full length whatever the array holds: for a parameter of four values,
        // [1, 2] gives 1, 2, 0, 0, and of five values the first four are kept.
        ZeroBlock(block, p.type, n);
        const size_t length = json_object_array_length(array);
        const size_t used = length < n ? length : n;
        // Values are gathered apart and then copied over the zeros. At most n are read, so the
        // copies stay inside the block, and the lists of the other types are empty.
        EffectValueBlock read;
        for (size_t i = 0; i < used; ++i) AppendValue(&read, p.type, json_object_array_get_idx(array, i));
        std::copy(read.floats.begin(), read.floats.end(), block->floats.begin());
        std::copy(read.ints.begin(), read.ints.end(), block->ints.begin());
        std::copy(read.bools.begin(), read.bools.end(), block->bools.begin());
        std::copy(read.texts.begin(), read.texts.end(), block->texts.begin());
        return;
    }
    // A lone value can only stand for a parameter of one element that is not an array. For others
    // the block stays as it was, not marked present.
    if (p.elements != 1 || p.arraySize != 0) return;
    // The order is the reverse of the array lookup: with both "default" and "defaults" given as
    // single values, "default" wins.
    json_object* single = Member(object, other);
    if (single == nullptr) single = Member(object, key);
    if (single == nullptr) return;
    block->present = true;
    AppendValue(block, p.type, single);
}

// Fills one parameter; false when it is malformed.
bool ReadParameter(json_object* object, EffectParameterInfo* p, LoadBudget* budget, bool* overBudget) {
    // A JSON null among the parameters also fails this test, so the member lookups below have an
    // object to work on.
    if (!json_object_is_type(object, json_type_object)) return false;
    json_object* type = Member(object, "type");
    if (type == nullptr) return false;
    p->name = TextOf(object, "name");
    p->displayName = TextOf(object, "displayname");
    if (json_object* period = Member(object, "convertValueToTimeModulated"))
        p->timeModulationPeriod = FloatOf(period);
    const char* word = json_object_get_string(type);
    p->type = TypeOf(word != nullptr ? word : "");
    if (json_object* elements = Member(object, "elements")) p->elements = Int32Of(elements);
    if (json_object* arraySize = Member(object, "arraysize")) p->arraySize = Int32Of(arraySize);
    // Must come before the budget and the blocks: a negative size would turn into a huge one when
    // made unsigned.
    if (p->elements < 0 || p->arraySize < 0 || p->ValueCount() > kMaxBlockValues) return false;
    // Three blocks at most, each charged whole.
    if (!budget->TakeItems(uint64_t(p->ValueCount()) + 1, 3)) {
        *overBudget = true;
        return false;
    }
    ReadBlock(object, "defaults", "default", *p, &p->defaults);
    ReadBlock(object, "min", "min", *p, &p->min);
    ReadBlock(object, "max", "max", *p, &p->max);
    if (p->type == EFFECT_PARAMETER_SAMPLER) {
        const std::string options = TextOf(object, "options");
        size_t start = 0;
        // Splits at each bar: "repeat|filter" gives "repeat" from 0 to 6, then "filter" from 7 to
        // 13, and start becomes 14, past the size of 13. Words must match exactly, spaces
        // included, and others are ignored. Empty options run the loop once with an empty word.
        while (start <= options.size()) {
            size_t end = options.find('|', start);
            if (end == std::string::npos) end = options.size();
            const std::string option = options.substr(start, end - start);
            if (option == "repeat") p->repeat = true;
            if (option == "filter") p->filter = true;
            start = end + 1;
        }
    }
    return true;
}

}  // namespace

bool EffectInfo_FillFromJson(EffectInfo* info, const char* text, LoadBudget* budget, std::string* error) {
    JsonText json(text);
    if (json.object == nullptr) {
        if (error != nullptr) *error = "JSON parse error";
        return false;
    }
    *info = EffectInfo{};
    if (!json_object_is_type(json.object, json_type_object)) return true;
    // Used when the caller has no budget: a fixed 1048576, shared by all parameters of this one
    // info.
    LoadBudget own(uint64_t(1) << 20);
    if (budget == nullptr) budget = &own;
    json_object* name = Member(json.object, "name");
    json_object* type = Member(json.object, "type");
    info->name = TextOf(json.object, "name");
    info->displayName = TextOf(json.object, "displayname");
    // The names are already filled in at this point, but kind keeps its reset value and no
    // parameters are read.
    if (name == nullptr || type == nullptr) {
        Core_OutputPrintf("Filter/effect info without a \"%s\" is refused\n", name == nullptr ? "name" : "type");
        return true;
    }
    const char* word = json_object_get_string(type);
    // Any other word leaves kind at its reset value, while the target and the parameters are still
    // filled in.
    if (word != nullptr && std::strcmp(word, "filter") == 0) info->kind = EFFECT_KIND_FILTER;
    if (word != nullptr && std::strcmp(word, "effect") == 0) info->kind = EFFECT_KIND_EFFECT;
    // A filter named "blur" gets the target "blur_shader". An effect without "scriptname" gets an
    // empty target.
    info->target = info->kind == EFFECT_KIND_EFFECT ? TextOf(json.object, "scriptname") : info->name + "_shader";
    json_object* parameters = Member(json.object, "parameters");
    if (parameters == nullptr || !json_object_is_type(parameters, json_type_array)) return true;
    const size_t count = json_object_array_length(parameters);
    for (size_t i = 0; i < count; ++i) {
        EffectParameterInfo parameter;
        bool overBudget = false;
        // A malformed parameter is logged and left out, and those after it move up one index.
        if (ReadParameter(json_object_array_get_idx(parameters, i), &parameter, budget, &overBudget)) {
            info->parameters.push_back(std::move(parameter));
            continue;
        }
        if (overBudget) {
            // Built before the info is reset, since it uses the info's name.
            if (error != nullptr) *error = "parameters of " + info->name + " exceed the load budget";
            *info = EffectInfo{};
            return false;
        }
        Core_OutputPrintf("Malformed parameter in filter/effect %s\n", info->name.c_str());
    }
    return true;
}

void EffectInfo_MakeDefault(EffectInfo* info, const char* typeName) {
    *info = EffectInfo{};
    info->name = info->displayName = typeName;
    // The counts 7 and 8 are the lengths of the two prefixes, so only the start of the name is
    // compared. typeName must not be null.
    const bool effect = std::strncmp(typeName, "effect_", 7) == 0 || std::strncmp(typeName, "_effect_", 8) == 0;
    info->kind = effect ? EFFECT_KIND_EFFECT : EFFECT_KIND_FILTER;
    info->target = effect ? info->name : info->name + "_shader";
}

bool EffectsManager_LoadFEDS(const uint8_t* file, size_t fileSize, const uint8_t* chunk, uint32_t size,
                             std::string* error) {
    DataView view(file, fileSize, "FEDS", error);
    const uint64_t base = view.OffsetOf(chunk);
    uint32_t count = 0;
    // The leading word and the count take 8 bytes. This test also keeps size - 8 below from
    // wrapping around.
    if (size < 8) return view.Fail("chunk of %u bytes has no entry count", size);
    if (!view.U32(base + 4, &count, "entry count")) return false;
    // Dividing the room instead of multiplying the count avoids overflow. A chunk of 20 bytes has
    // room for (20 - 8) / 4 = 3 offsets.
    if (uint64_t(count) > (size - 8) / 4) return view.Fail("%u entry offsets do not fit the chunk", count);
    // Texts shared by many entries are charged each time they are read.
    LoadBudget budget(2 * uint64_t(view.Size()) + (uint64_t(1) << 20));
    // Holds everything until the last entry has been read. An early return frees the infos
    // gathered so far through their unique_ptr. The names are kept as pointers, so their text must
    // last until the final loop.
    std::vector<std::pair<const char*, std::unique_ptr<EffectInfo>>> read;
    read.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t at = 0, nameAt = 0, textAt = 0;
        const char* name = nullptr;
        const char* text = nullptr;
        // The order matters: the entry's offset is read first, then the two text offsets stored at
        // it and 4 bytes on, then the texts. The sums are made in 64 bits so that an offset near
        // the top of the 32-bit range does not wrap to a small one.
        if (!view.U32(base + 8 + 4 * uint64_t(i), &at, "entry offset") || !view.U32(at, &nameAt, "entry type name") ||
            !view.U32(uint64_t(at) + 4, &textAt, "entry info") || !view.Text(nameAt, &name, "entry type name") ||
            !view.Text(textAt, &text, "entry info")) {
            return false;
        }
        // Tested apart from the reads above, as a read that succeeds may still give a null text.
        if (name == nullptr || text == nullptr) return view.Fail("entry %u has no type name or no info", i);
        if (!budget.TakeText(name) || !budget.TakeText(text)) return view.Fail("entry %u exceeds the load budget", i);
        auto info = std::make_unique<EffectInfo>();
        std::string reason;
        // Passes on the same budget, so parameter blocks and texts of all entries draw on one
        // limit.
        if (!EffectInfo_FillFromJson(info.get(), text, &budget, &reason))
            return view.Fail("entry %u (%s): %s", i, name, reason.c_str());
        read.emplace_back(name, std::move(info));
    }
    // Reached only when every entry was read. From here the manager holds the infos, as release
    // gives up their ownership.
    for (auto& [name, info] : read) EffectsManager_AddInfo(name, info.release());
    return true;
}
