// Named colours and colour values: the one table of colour names the library
// and its markup share (built by __ruzovazo_config_colours, changed only by
// ruzovazo_color_set), the conversion of a colour argument given as a number
// or a name, and the swap of red and blue between RGB and BGR.
#include <cstdint>

#include "runner/core/value_convert.h"
#include "runner/core/value_ops.h"
#include "textlib/textlib.h"

VNL_GLOBAL(__ruzovazo_config_colours);
VNL_GLOBAL(ruzovazo_color_get);
VNL_GLOBAL(ruzovazo_color_set);
VNL_GLOBAL(ruzovazo_rgb_to_bgr);
VNL_VAR(_colours);
VNL_FUNC(is_numeric);
VNL_FUNC(is_string);
VNL_FUNC(variable_struct_exists);
VNL_FUNC(variable_struct_get);
VNL_FUNC(variable_struct_remove);
VNL_FUNC(variable_struct_set);

namespace {

// The built-in names, BGR, in the order they are made.
constexpr struct {
    const char* name;
    double bgr;
} kNamedColours[] = {
    {"c_aqua", 16776960},    {"c_black", 0},          {"c_blue", 16711680},   {"c_dkgray", 4210752},
    {"c_dkgrey", 4210752},   {"c_fuchsia", 16711935}, {"c_gray", 8421504},    {"c_green", 32768},
    {"c_grey", 8421504},     {"c_lime", 65280},       {"c_ltgray", 12632256}, {"c_ltgrey", 12632256},
    {"c_maroon", 128},       {"c_navy", 8388608},     {"c_olive", 32896},     {"c_orange", 4235519},
    {"c_purple", 8388736},   {"c_red", 255},          {"c_silver", 12632256}, {"c_teal", 8421376},
    {"c_white", 16777215},   {"c_yellow", 65535},
};

// The library's own names, written as RGB and turned into BGR when made.
constexpr struct {
    const char* name;
    int32_t rgb;
} kLibraryColours[] = {
    {"c_coquelicot", 0xFF3800},
    {"c_smaragdine", 0x50C875},
    {"c_xanadu", 0x738678},
    {"c_amaranth", 0xE52B50},
};

vnl::Value Table(vnl::Frame& f, const LinkRecord& script) {
    const vnl::Value statics = vnl::StaticStruct(script);
    if (!vnl::HasMember(statics, vnl_var__colours)) {
        vnl::SetMember(statics, vnl_var__colours, vnl::Call(f, vnl_self_vnl_Script___ruzovazo_config_colours));
    }
    return vnl::Member(statics, vnl_var__colours);
}

vnl::Value Int64(int64_t number) {
    vnl::Value value;
    RValue_InitInt64(value.Raw(), number);
    return value;
}

}  // namespace

// function __ruzovazo_config_colours(): the table, made on the first call.
RValue* vnl_Script___ruzovazo_config_colours(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                             RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_config_colours", self, other, result, argc, argv);
    const vnl::Value statics = vnl::StaticStruct(vnl_self_vnl_Script___ruzovazo_config_colours);
    if (vnl::HasMember(statics, vnl_var__colours)) return f.Return(vnl::Member(statics, vnl_var__colours));
    f.Line(1);
    const vnl::Value table = vnl::Struct();
    for (const auto& colour : kNamedColours) vnl::Call(f, vnl_fn_variable_struct_set, table, colour.name, colour.bgr);
    for (const auto& colour : kLibraryColours) {
        vnl::Call(f, vnl_fn_variable_struct_set, table, colour.name,
                  vnl::Call(f, vnl_self_vnl_Script_ruzovazo_rgb_to_bgr, colour.rgb));
    }
    vnl::SetMember(statics, vnl_var__colours, table);
    return f.Return(table);
}

// function __ruzovazo_process_colour(colour): a number (or anything but a
// string) as it is; a name as its table value, 24 bits of its integer.
RValue* vnl_Script___ruzovazo_process_colour(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                             RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_process_colour", self, other, result, argc, argv);
    const vnl::Value colour = f.Arg(0);
    if (!vnl::Call(f, vnl_fn_is_string, colour).Bool()) return f.Return(colour);
    const vnl::Value table = Table(f, vnl_self_vnl_Script___ruzovazo_process_colour);
    f.Line(1);
    if (!vnl::Call(f, vnl_fn_variable_struct_exists, table, colour).Bool()) {
        textlib::Error(f, {"Colour \"", colour, "\" not recognised. Please add it to __ruzovazo_config_colours()"});
        return f.Return();
    }
    f.Line(2);
    const vnl::Value value = vnl::Call(f, vnl_fn_variable_struct_get, table, colour);
    return f.Return(Int64(RValue_ToInt64(value.Raw()) & 0xFFFFFF));
}

// function ruzovazo_color_get(name): the table's value, or undefined.
RValue* vnl_Script_ruzovazo_color_get(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                      RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ruzovazo_color_get", self, other, result, argc, argv);
    const vnl::Value table = Table(f, vnl_self_vnl_Script_ruzovazo_color_get);
    return f.Return(vnl::Call(f, vnl_fn_variable_struct_get, table, f.Arg(0)));
}

// function ruzovazo_color_set(name, colour): adds, changes or (undefined)
// removes a name; every element is refreshed after a real change.
RValue* vnl_Script_ruzovazo_color_set(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                      RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ruzovazo_color_set", self, other, result, argc, argv);
    const vnl::Value table = Table(f, vnl_self_vnl_Script_ruzovazo_color_set);
    const vnl::Value name = f.Arg(0);
    const vnl::Value colour = f.Arg(1);
    f.Line(1);
    if (colour.IsUndefined()) {
        if (vnl::Call(f, vnl_fn_variable_struct_exists, table, name).Bool()) {
            vnl::Call(f, vnl_fn_variable_struct_remove, table, name);
            vnl::Call(f, vnl_self_vnl_Script_ruzovazo_refresh_everything);
        }
        return f.Return();
    }
    f.Line(2);
    if (!vnl::Call(f, vnl_fn_is_numeric, colour).Bool()) {
        textlib::Error(f, {"Colour values should be 24-bit BGR values"});
        return f.Return();
    }
    f.Line(3);
    const vnl::Value current = vnl::Call(f, vnl_fn_variable_struct_get, table, name);
    if (RValue_NotEqual(current.Raw(), colour.Raw())) {
        vnl::Call(f, vnl_fn_variable_struct_set, table, name, colour);
        vnl::Call(f, vnl_self_vnl_Script_ruzovazo_refresh_everything);
    }
    return f.Return();
}

// function ruzovazo_rgb_to_bgr(rgb): red and blue bytes swapped, bits 24 to
// 31 kept, bits above 31 dropped.
RValue* vnl_Script_ruzovazo_rgb_to_bgr(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                       RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ruzovazo_rgb_to_bgr", self, other, result, argc, argv);
    const vnl::Value rgb = f.Arg(0);
    const int64_t x = RValue_ToInt64(rgb.Raw());
    return f.Return(Int64(((x & 0xFF) << 16) | ((x >> 16) & 0xFF) | (x & 0xFF00FF00)));
}

RValue* vnl_GlobalScript___ruzovazo_config_colours(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                   RValue** argv) {
    vnl::ScriptScope f("vnl_GlobalScript___ruzovazo_config_colours", self, other, result, argc, argv);
    vnl::SetGlobal(vnl_global___ruzovazo_config_colours, vnl::Method(f, vnl_Script___ruzovazo_config_colours));
    return f.Return();
}

// The colour file's global script: binds the public colour scripts.
RValue* vnl_GlobalScript_ruzovazo_color(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                        RValue** argv) {
    vnl::ScriptScope f("vnl_GlobalScript_ruzovazo_color", self, other, result, argc, argv);
    vnl::SetGlobal(vnl_global_ruzovazo_color_get, vnl::Method(f, vnl_Script_ruzovazo_color_get));
    vnl::SetGlobal(vnl_global_ruzovazo_color_set, vnl::Method(f, vnl_Script_ruzovazo_color_set));
    vnl::SetGlobal(vnl_global_ruzovazo_rgb_to_bgr, vnl::Method(f, vnl_Script_ruzovazo_rgb_to_bgr));
    return f.Return();
}
