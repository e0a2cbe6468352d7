// The console window's command line: words, completion names and commands.
#include "runner/imgui/overlay_console.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "runner/asset/asset_lookup.h"
#include "runner/core/gc.h"
#include "runner/core/rvalue.h"
#include "runner/core/shared_string.h"
#include "runner/core/string_parse.h"
#include "runner/core/value_array.h"
#include "runner/core/value_string.h"
#include "runner/gamedata/game_file.h"
#include "runner/vm/builtin_variables.h"
#include "runner/vm/builtins_script.h"
#include "runner/vm/console.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/script.h"
#include "runner/vm/variable_access.h"
#include "runner/vm/vnl_exception.h"

namespace {

// std::isspace is undefined for negative values other than EOF, so a byte above 127 is cast to
// unsigned char first.
bool IsSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// A null name matches nothing; an empty word matches every other name, because strstr finds it at
// the start.
bool Contains(const char* name, const std::string& word) {
    return name != nullptr && std::strstr(name, word.c_str()) != nullptr;
}

// A game string offered for completion: one word without '@'.
bool IsWordLike(const char* text) {
    return std::strpbrk(text, " \r\n@") == nullptr;
}

// The numbers the console takes: a digit, sign or point first, so that
// words such as "inf" or "nano" stay words.
bool LooksNumeric(const char* word) {
    const char c = word[0];
    return std::isdigit(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '+' || c == '.';
}

CInstance* GlobalInstance() {
    return reinterpret_cast<CInstance*>(GC_GlobalObject());
}

// The text goes through "%s" so that a percent sign in a result or an error is printed and not
// read as a format.
void Print(const std::string& text) {
    g_pDebugConsole->Output("%s\n", text.c_str());
}

// The text of a script error: its message, then its stack trace lines.
std::string ErrorText(const RValue* thrown) {
    // A message that is absent or not a string leaves the prefix alone on its line; the stack
    // trace gets one line per element, blank for an element that is no string.
    std::string text = "ERROR : ";
    const RValue* message = ZQVNLException_Member(thrown, "message");
    if (message != nullptr && RValue_Kind(message) == VALUE_STRING)
        text += RValue_GetStringOrEmpty(message);
    text += "\n";
    const RValue* stack = ZQVNLException_Member(thrown, "stacktrace");
    if (stack != nullptr && RValue_Kind(stack) == VALUE_ARRAY) {
        const int32_t length = Array_Length(stack);
        for (int32_t i = 0; i < length; ++i) {
            const RValue* line = Array_GetElement(stack, i);
            if (line != nullptr && RValue_Kind(line) == VALUE_STRING)
                text += RValue_GetStringOrEmpty(line);
            text += "\n";
        }
    }
    return text;
}

// Releases the values it holds when the command ends, thrown or not.
struct ValueList {
    std::vector<RValue> values;
    ~ValueList() {
        for (RValue& value : values) RValue_Free(&value);
    }
};

}  // namespace

// Each pointer in words points into line, where the white space that ended the word is overwritten
// with a terminator, so line must outlive words. For example, say "a b" c gives say, "a b" with
// its quotes, and c. An unclosed quote runs to the end of the line.
size_t OverlayConsole_SplitWords(char* line, std::vector<char*>* words) {
    words->clear();
    char* p = line;
    while (*p != '\0') {
        while (*p != '\0' && IsSpace(*p)) ++p;
        if (*p == '\0') break;
        words->push_back(p);
        bool quoted = false;
        while (*p != '\0' && (quoted || !IsSpace(*p))) {
            if (*p == '"') quoted = !quoted;
            ++p;
        }
        if (*p != '\0') *p++ = '\0';
    }
    return words->size();
}

void OverlayConsole_SortCandidates(const std::string& word, std::vector<std::string>* names) {
    // For the word ab, the names xab, abc and ab come out as ab, abc, xab. A name shorter than the
    // word is no prefix match, since compare then sees only the shorter text.
    std::stable_sort(names->begin(), names->end(),
                     [&word](const std::string& a, const std::string& b) {
                         const bool aPrefix = a.compare(0, word.size(), word) == 0;
                         const bool bPrefix = b.compare(0, word.size(), word) == 0;
                         if (aPrefix != bPrefix) return aPrefix;
                         if (a.size() != b.size()) return a.size() < b.size();
                         return std::strcmp(a.c_str(), b.c_str()) < 0;
                     });
}

void OverlayConsole_Candidates(const std::string& word, std::vector<std::string>* out) {
    out->clear();
    const int32_t builtins = Function_Count();
    for (int32_t i = 0; i < builtins; ++i) {
        const char* name = nullptr;
        BuiltinFunction function = nullptr;
        int32_t argc = 0;
        if (!Function_GetInfo(i, &name, &function, &argc) || name == nullptr) continue;
        // The second character is read only when the first is not the terminator, which keeps an
        // empty name within its bounds.
        if (name[0] == '@' || (name[0] != '\0' && name[1] == '@')) continue;
        if (Contains(name, word)) out->emplace_back(name);
    }
    const int32_t variables = Variable_BuiltIn_Count();
    for (int32_t i = 0; i < variables; ++i) {
        const char* name = Variable_BuiltIn_GetName(i);
        if (Contains(name, word)) out->emplace_back(name);
    }
    const int32_t scripts = Script_Count();
    for (int32_t i = 0; i < scripts; ++i) {
        const CScript* script = Script_GetByIndex(i);
        if (script != nullptr && Contains(script->name, word)) out->emplace_back(script->name);
    }
    const int32_t strings = GameFile_StringCount();
    for (int32_t i = 0; i < strings; ++i) {
        const char* text = GameFile_GetString(i);
        if (!Contains(text, word) || !IsWordLike(text)) continue;
        // Only these strings are checked against the list; a name shared by, say, a built-in and a
        // script is listed twice.
        if (std::find(out->begin(), out->end(), text) == out->end()) out->emplace_back(text);
    }
    OverlayConsole_SortCandidates(word, out);
}

void OverlayConsole_Argument(const char* word, RValue* out) {
    RValue_InitUndefined(out);
    const size_t length = std::strlen(word);
    if (word[0] == '"') {
        // The closing quote goes too; a word whose quote is never closed
        // keeps its last character.
        const size_t end = length > 1 && word[length - 1] == '"' ? length - 1 : length;
        // With "ab" the length is 4, end is 3 and the two characters ab are taken; a lone quote
        // gives length 1, end 1 and an empty string.
        Value_SetString(out, std::string(word + 1, end - 1).c_str());
        return;
    }
    // The cases are tried in order and the first match wins: "global" in quotes was already taken
    // as a string above, and an asset named true hides the bool.
    if (std::strcmp(word, "global") == 0) {
        RValue_InitObject(out, GC_GlobalObject());
        return;
    }
    AssetKind kind = 0;
    if (Asset_FindByName(word, &kind) >= 0) {
        Asset_RefFromName(word, out);
        return;
    }
    if (std::strcmp(word, "true") == 0 || std::strcmp(word, "false") == 0) {
        RValue_InitBool(out, word[0] == 't');
        return;
    }
    double number = 0.0;
    if (LooksNumeric(word) && String_ParseNumber(word, &number)) {
        RValue_InitReal(out, number);
        return;
    }
    Value_SetString(out, word);
}

void OverlayConsole_Execute(const std::vector<char*>& words) {
    if (words.empty()) return;
    const char* command = words[0];
    int32_t id = -1;
    // A function hides a script of the same name, and both hide a built-in variable, which is
    // looked up only when id is still negative.
    if (!Function_FindByName(command, &id)) id = Script_FindByName(command);
    // VNLogWindow::RunLine gets here in the middle of drawing a window, where an escaping
    // exception would skip the matching ImGui::End.
    try {
        if (id < 0) {
            const int32_t variable = Variable_BuiltIn_Find(command);
            if (variable < 0) {
                g_pDebugConsole->Output("ERROR : unknown command \"%s\"\n", command);
                return;
            }
            RValue value;
            RValue_InitUndefined(&value);
            Variable_GetBuiltIn(GC_GlobalObject(), variable, ARRAY_NO_INDEX, &value);
            const std::string text = RValue_TextString(&value);
            RValue_Free(&value);
            Print(text);
            return;
        }
        ValueList args;
        args.values.resize(words.size());
        // script_execute takes the callable's id as its first argument and the command's own
        // arguments after it, so a command with two arguments passes three values.
        RValue_InitReal(&args.values[0], double(id));
        for (size_t i = 1; i < words.size(); ++i)
            OverlayConsole_Argument(words[i], &args.values[i]);
        RValue result;
        RValue_InitUndefined(&result);
        CInstance* global = GlobalInstance();
        try {
            F_ScriptExecute(result, global, global, int(args.values.size()), args.values.data());
        } catch (...) {
            // Unlike args, result is not held by a ValueList, so it is freed here before the
            // exception goes on to the outer handlers.
            RValue_Free(&result);
            throw;
        }
        const std::string text = RValue_TextString(&result);
        RValue_Free(&result);
        Print(text);
    } catch (const ScriptException& thrown) {
        Print(ErrorText(thrown.Value()));
    } catch (...) {
        Print("ERROR : unhandled exception");
    }
}
