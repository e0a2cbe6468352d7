// Reading the save file and the other pieces saving, loading and resetting
// share. A save that cannot be read, does not parse or is not a JSON object
// is reported once in the log and then treated as no save at all, so that a
// damaged or hand-edited file never stops the game.
#include "game/core/save_file.h"

#include "game/game_code.h"
#include "runner/core/log.h"
#include "runner/core/memory_manager.h"
#include "runner/core/value_convert.h"

// Turns a save file into a checked struct and wraps runtime built-ins that may raise errors.
// ReadSaveRoot is the main path: ReadJoinedLines collects the text, json_parse builds the value
// and IsStruct checks its root, and a failure at one stage skips those after it. Errors raised
// inside vnl::Try become text through CaughtErrorText, and the function returns false. No state is
// kept between calls.
VNL_FUNC(file_text_open_read);
VNL_FUNC(file_text_eof);
VNL_FUNC(file_text_read_string);
VNL_FUNC(file_text_readln);
VNL_FUNC(file_text_close);
VNL_FUNC(json_parse);
VNL_FUNC(struct_exists);
VNL_FUNC(struct_get);
VNL_FUNC(is_struct);
VNL_FUNC(instance_exists);
VNL_FUNC(instance_find);
VNL_FUNC(variable_global_set);

namespace game {

namespace {

constexpr const char* kDefaultSaveName = "savegame.json";
constexpr double kNoone = -4;

}  // namespace

vnl::Value SaveFileName(const vnl::Value& name) { return name.IsUndefined() ? vnl::Value(kDefaultSaveName) : name; }

std::string SaveFileText(const vnl::Value& name) {
    if (name.Kind() == VALUE_STRING) return name.Text();
    // The runtime renders a non-string name into a buffer that must be freed here, so the text is
    // copied out first. The null test matters because a std::string cannot be built from a null
    // pointer.
    char* start = nullptr;
    char* position = nullptr;
    int32_t capacity = 0;
    RValue_AppendText(&position, &start, &capacity, name.Raw());
    std::string text = start ? start : "";
    MemoryManager_Free(start);
    return text;
}

std::string CaughtErrorText(const vnl::Value& error) {
    // A thrown value without a string "message" member gets the fixed text below, so the log line
    // still gives a reason.
    const RValue* message = ZQVNLException_Member(error.Raw(), "message");
    if (message != nullptr && RValue_Kind(message) == VALUE_STRING) return vnl::Value::Copy(message).Text();
    return "an exception was thrown";
}

bool ReadJoinedLines(vnl::Frame& f, const vnl::Value& name, std::string* text, std::string* error) {
    // Declared outside the guarded block so that the close below still sees the id when reading
    // fails halfway. If opening itself raises, the -1 stays and nothing is closed.
    vnl::Value file = -1;
    bool read = false;
    vnl::Try(
        [&] {
            file = vnl::Call(f, vnl_fn_file_text_open_read, name);
            std::string joined;
            while (!vnl::Call(f, vnl_fn_file_text_eof, file).Bool()) {
                joined += vnl::Call(f, vnl_fn_file_text_read_string, file).Text();
                // file_text_read_string stops before the line end, so this call has to step over
                // it for the loop to advance.
                vnl::Call(f, vnl_fn_file_text_readln, file);
            }
            *text = std::move(joined);
            // Reached only after the last line, so an error midway leaves the caller's text
            // untouched and the result false.
            read = true;
        },
        [&](const vnl::Value& caught) { *error = CaughtErrorText(caught); });
    // An id of -1 is no open file; closing one raises nothing.
    if (file.Kind() == VALUE_REAL && file.Real() >= 1) vnl::Call(f, vnl_fn_file_text_close, file);
    return read;
}

bool ReadSaveRoot(vnl::Frame& f, const char* caller, const vnl::Value& name, vnl::Value* root) {
    std::string text;
    std::string error;
    bool usable = ReadJoinedLines(f, name, &text, &error);
    if (usable) {
        vnl::Try([&] { *root = vnl::Call(f, vnl_fn_json_parse, text); },
                 [&](const vnl::Value& caught) {
                     error = CaughtErrorText(caught);
                     usable = false;
                 });
    }
    // Valid JSON can still have the wrong shape: [1, 2] parses to an array and is refused here.
    // The root is cleared below, so false never comes with a parsed value.
    if (usable && !IsStruct(f, *root)) {
        error = "the save holds no JSON object";
        usable = false;
    }
    if (usable) return true;
    Log_Write(LogLevel::Warning, "game", "%s: the save \"%s\" is not used: %s", caller, SaveFileText(name).c_str(),
              error.c_str());
    *root = vnl::Value();
    return false;
}

bool SkillTreeController(vnl::Frame& f, vnl::Value* controller) {
    const vnl::Value object = AssetRef(AssetType::Object, obj_skill_tree);
    if (!vnl::Call(f, vnl_fn_instance_exists, object).Bool()) {
        *controller = kNoone;
        return false;
    }
    *controller = vnl::Call(f, vnl_fn_instance_find, object, 0);
    return true;
}

bool SetGlobalByName(vnl::Frame& f, const char* caller, const vnl::Value& name, const vnl::Value& value) {
    bool set = false;
    vnl::Try(
        [&] {
            vnl::Call(f, vnl_fn_variable_global_set, name, value);
            // Skipped when the call raises, so the result stays false.
            set = true;
        },
        [&](const vnl::Value& caught) {
            Log_Write(LogLevel::Warning, "game", "%s: global \"%s\" not set: %s", caller, SaveFileText(name).c_str(),
                      CaughtErrorText(caught).c_str());
        });
    return set;
}

bool HasMember(vnl::Frame& f, const vnl::Value& object, const char* name) {
    return vnl::Call(f, vnl_fn_struct_exists, object, name).Bool();
}

vnl::Value MemberNamed(vnl::Frame& f, const vnl::Value& object, const char* name) {
    return vnl::Call(f, vnl_fn_struct_get, object, name);
}

bool IsStruct(vnl::Frame& f, const vnl::Value& value) { return vnl::Call(f, vnl_fn_is_struct, value).Bool(); }

}  // namespace game
