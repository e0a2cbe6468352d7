// The ini built-ins over the one ini scripts have open. Every argument is
// read and copied before the open ini is looked at: rendering a struct
// argument may run its toString, which may itself close or reopen the ini.
#include "runner/data/builtins_ini.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "runner/core/arguments.h"
#include "runner/core/log.h"
#include "runner/core/shared_string.h"
#include "runner/data/ini.h"

namespace {

constexpr const char* kReadError = "Trying to read from undefined INI file";
constexpr const char* kWriteError = "Trying to write to undefined INI file";
constexpr const char* kChangeError = "Trying to change undefined INI file";

// The ini that ini_open or ini_open_from_string made, until it is closed.
std::unique_ptr<IniFile> g_CurrentIni;

#define INI_BUILTIN(name) void name(RValue& result, CInstance*, CInstance*, int argc, RValue* args)

std::string TextArg(RValue* args, int argc, int32_t index) {
    return Arg_GetString(args, argc, index);
}

bool Missing(RValue* args, int argc, int32_t index) {
    return RValue_Kind(Arg_GetValue(args, argc, index)) == VALUE_UNDEFINED;
}

// The value rendered as text, whatever its kind (5 gives "5").
std::string ValueText(const RValue* value) {
    TextBuffer buffer{};
    TextBuffer_AppendValue(&buffer, value);
    std::string text(buffer.data != nullptr ? buffer.data : "", size_t(buffer.length));
    TextBuffer_Free(&buffer);
    return text;
}

void SetText(RValue& result, const std::string& text) {
    char* into = Value_NewStringText(&result, int64_t(text.size()));
    if (into != nullptr) std::memcpy(into, text.data(), text.size());
}

// Renders and frees the open ini (its file written when it changed) and
// answers the text; "" when none is open.
std::string CloseCurrent() {
    std::unique_ptr<IniFile> ini = std::move(g_CurrentIni);
    if (ini == nullptr) return {};
    std::string text = ini->Serialise();
    ini->Destroy();
    return text;
}

// The open ini, or null after raising the message.
IniFile* OpenIni(const char* message) {
    if (g_CurrentIni == nullptr) Core_RaiseError("%s", message);
    return g_CurrentIni.get();
}

INI_BUILTIN(IniOpen) {
    if (Missing(args, argc, 0)) return;
    const std::string name = TextArg(args, argc, 0);
    if (name.empty()) return;
    CloseCurrent();
    auto ini = std::make_unique<IniFile>(name.c_str());
    // A file in neither place opens empty, to be made at the close.
    ini->Parse();
    g_CurrentIni = std::move(ini);
}

INI_BUILTIN(IniOpenFromString) {
    std::string text;
    const RValue* value = Arg_GetValue(args, argc, 0);
    if (RValue_Kind(value) == VALUE_STRING && value->str != nullptr &&
        value->str->text != nullptr) {
        text.assign(value->str->text, size_t(SharedString_Length(value->str)));
    } else if (!Missing(args, argc, 0)) {
        text = TextArg(args, argc, 0);
    }
    CloseCurrent();
    std::unique_ptr<IniFile> ini = IniFile::CreateEmpty();
    ini->LoadFromText(text.data(), text.size());
    g_CurrentIni = std::move(ini);
}

INI_BUILTIN(IniClose) { SetText(result, CloseCurrent()); }

INI_BUILTIN(IniReadString) {
    const std::string section = TextArg(args, argc, 0);
    const std::string key = TextArg(args, argc, 1);
    IniFile* ini = OpenIni(kReadError);
    if (ini == nullptr) return;
    if (const IniKey* found = ini->FindKey(section.c_str(), key.c_str())) {
        SetText(result, found->value);
        return;
    }
    SetText(result, ValueText(Arg_GetValue(args, argc, 2)));
}

INI_BUILTIN(IniReadReal) {
    const std::string section = TextArg(args, argc, 0);
    const std::string key = TextArg(args, argc, 1);
    // The default is the answer also when no ini is open.
    if (g_CurrentIni == nullptr) RValue_InitReal(&result, Arg_GetReal(args, argc, 2));
    IniFile* ini = OpenIni(kReadError);
    if (ini == nullptr) return;
    const IniKey* found = ini->FindKey(section.c_str(), key.c_str());
    RValue_InitReal(
        &result, found != nullptr ? std::atof(found->value.c_str()) : Arg_GetReal(args, argc, 2));
}

INI_BUILTIN(IniWriteString) {
    const std::string section = TextArg(args, argc, 0);
    const std::string key = TextArg(args, argc, 1);
    const std::string value = TextArg(args, argc, 2);
    if (IniFile* ini = OpenIni(kWriteError)) {
        ini->SetValue(section.c_str(), key.c_str(), value.c_str());
    }
}

INI_BUILTIN(IniWriteReal) {
    const std::string section = TextArg(args, argc, 0);
    const std::string key = TextArg(args, argc, 1);
    // Six decimals; room for every double's digits, so a large number is
    // never cut short.
    char value[512];
    std::snprintf(value, sizeof value, "%f", Arg_GetReal(args, argc, 2));
    if (IniFile* ini = OpenIni(kWriteError)) ini->SetValue(section.c_str(), key.c_str(), value);
}

INI_BUILTIN(IniKeyExists) {
    const std::string section = TextArg(args, argc, 0);
    const std::string key = TextArg(args, argc, 1);
    if (IniFile* ini = OpenIni(kReadError)) {
        RValue_InitReal(&result, ini->FindKey(section.c_str(), key.c_str()) != nullptr ? 1 : 0);
    }
}

INI_BUILTIN(IniSectionExists) {
    const std::string section = TextArg(args, argc, 0);
    if (IniFile* ini = OpenIni(kReadError)) {
        RValue_InitReal(&result, ini->FindSection(section.c_str()) != nullptr ? 1 : 0);
    }
}

INI_BUILTIN(IniKeyDelete) {
    const std::string section = TextArg(args, argc, 0);
    const std::string key = TextArg(args, argc, 1);
    if (IniFile* ini = OpenIni(kChangeError)) ini->DeleteKey(section.c_str(), key.c_str());
}

INI_BUILTIN(IniSectionDelete) {
    const std::string section = TextArg(args, argc, 0);
    if (IniFile* ini = OpenIni(kChangeError)) ini->DeleteSection(section.c_str());
}

const BuiltinRow kIniRows[] = {
    {"ini_open_from_string", 1, IniOpenFromString},
    {"ini_open", 1, IniOpen},
    {"ini_close", 0, IniClose},
    {"ini_read_string", 3, IniReadString},
    {"ini_read_real", 3, IniReadReal},
    {"ini_write_string", 3, IniWriteString},
    {"ini_write_real", 3, IniWriteReal},
    {"ini_key_exists", 2, IniKeyExists},
    {"ini_section_exists", 1, IniSectionExists},
    {"ini_key_delete", 2, IniKeyDelete},
    {"ini_section_delete", 1, IniSectionDelete},
};

}  // namespace

std::span<const BuiltinRow> Builtins_IniRows() { return kIniRows; }

void Ini_Shutdown() { CloseCurrent(); }
