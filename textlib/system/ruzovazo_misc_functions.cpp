// The library's diagnostics and the global script of its utility file: every
// message of the library goes through __ruzovazo_trace (debug log),
// __ruzovazo_loud (debug log and a message box) or __ruzovazo_error (debug
// log, then a runtime error raised through show_error, which does not come
// back). Values are turned into text by the runtime's own conversions.
#include <string>

#include "runner/core/value_ops.h"
#include "textlib/textlib.h"

VNL_GLOBAL(__ruzovazo_trace);
VNL_GLOBAL(__ruzovazo_loud);
VNL_GLOBAL(__ruzovazo_error);
VNL_GLOBAL(__ruzovazo_process_colour);
VNL_GLOBAL(__ruzovazo_get_font_data);
VNL_GLOBAL(__ruzovazo_random);
VNL_GLOBAL(__ruzovazo_array_find_index);
VNL_GLOBAL(__ruzovazo_asset_is_krutidev);
VNL_GLOBAL(__ruzovazo_buffer_read_unicode);
VNL_GLOBAL(__ruzovazo_buffer_peek_unicode);
VNL_GLOBAL(__ruzovazo_buffer_write_unicode);
VNL_GLOBAL(__ruzovazo_image_speed_get);
VNL_GLOBAL(__ruzovazo_matrix_inverse);
VNL_FUNC(floor);
VNL_FUNC(is_real);
VNL_FUNC(show_debug_message);
VNL_FUNC(show_error);
VNL_FUNC(show_message);
VNL_FUNC(string);
VNL_FUNC(string_format);
VNL_FUNC(string_replace_all);

namespace {

// string_format(value, 0, 4): four decimals, no padding.
std::string FourDecimals(vnl::Frame& f, const vnl::Value& value) {
    return vnl::Call(f, vnl_fn_string_format, value, 0, 4).Text();
}

std::string AsString(vnl::Frame& f, const vnl::Value& value) { return vnl::Call(f, vnl_fn_string, value).Text(); }

}  // namespace

// function __ruzovazo_trace(...): "RedoveruVA: " and the arguments, a real
// that is not whole with four decimals.
RValue* vnl_Script___ruzovazo_trace(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                    RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_trace", self, other, result, argc, argv);
    std::string text = "RedoveruVA: ";
    for (int32_t i = 0; i < argc; ++i) {
        const vnl::Value value = f.Arg(i);
        const bool fractional = vnl::Call(f, vnl_fn_is_real, value).Bool() &&
                                RValue_NotEqual(vnl::Call(f, vnl_fn_floor, value).Raw(), value.Raw());
        text += fractional ? FourDecimals(f, value) : AsString(f, value);
    }
    f.Line(1);
    vnl::Call(f, vnl_fn_show_debug_message, text);
    return f.Return();
}

// function __ruzovazo_loud(...): "Zeroruru Zavuri:\n" and the arguments,
// every real with four decimals, to the log and in a message box.
RValue* vnl_Script___ruzovazo_loud(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                   RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_loud", self, other, result, argc, argv);
    std::string text = "Zeroruru Zavuri:\n";
    for (int32_t i = 0; i < argc; ++i) {
        const vnl::Value value = f.Arg(i);
        text += vnl::Call(f, vnl_fn_is_real, value).Bool() ? FourDecimals(f, value) : AsString(f, value);
    }
    f.Line(1);
    vnl::Call(f, vnl_fn_show_debug_message, text);
    f.Line(2);
    vnl::Call(f, vnl_fn_show_message, text);
    return f.Return();
}

// function __ruzovazo_error(...): the joined message, logged with its
// continuation lines indented under the first, then raised with abort.
RValue* vnl_Script___ruzovazo_error(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                    RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_error", self, other, result, argc, argv);
    std::string message;
    for (int32_t i = 0; i < argc; ++i) message += AsString(f, f.Arg(i));
    f.Line(1);
    const std::string indented = vnl::Call(f, vnl_fn_string_replace_all, message, "\n", "\n          ").Text();
    vnl::Call(f, vnl_fn_show_debug_message, std::string("Zeroruru Zavuri ") + textlib::kVersion + ": " + indented);
    f.Line(2);
    vnl::Call(f, vnl_fn_show_error, std::string(" \nZeroruru Zavuri ") + textlib::kVersion + ":\n" + message + "\n ",
              true);
    return f.Return();
}

// The utility file's global script: binds the thirteen utility names.
RValue* vnl_GlobalScript___ruzovazo_misc_functions(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                   RValue** argv) {
    vnl::ScriptScope f("vnl_GlobalScript___ruzovazo_misc_functions", self, other, result, argc, argv);
    vnl::SetGlobal(vnl_global___ruzovazo_trace, vnl::Method(f, vnl_Script___ruzovazo_trace));
    vnl::SetGlobal(vnl_global___ruzovazo_loud, vnl::Method(f, vnl_Script___ruzovazo_loud));
    vnl::SetGlobal(vnl_global___ruzovazo_error, vnl::Method(f, vnl_Script___ruzovazo_error));
    vnl::SetGlobal(vnl_global___ruzovazo_get_font_data, vnl::Method(f, vnl_Script___ruzovazo_get_font_data));
    vnl::SetGlobal(vnl_global___ruzovazo_process_colour, vnl::Method(f, vnl_Script___ruzovazo_process_colour));
    vnl::SetGlobal(vnl_global___ruzovazo_random, vnl::Method(f, vnl_Script___ruzovazo_random));
    vnl::SetGlobal(vnl_global___ruzovazo_array_find_index, vnl::Method(f, vnl_Script___ruzovazo_array_find_index));
    vnl::SetGlobal(vnl_global___ruzovazo_asset_is_krutidev, vnl::Method(f, vnl_Script___ruzovazo_asset_is_krutidev));
    vnl::SetGlobal(vnl_global___ruzovazo_buffer_read_unicode,
                   vnl::Method(f, vnl_Script___ruzovazo_buffer_read_unicode));
    vnl::SetGlobal(vnl_global___ruzovazo_buffer_peek_unicode,
                   vnl::Method(f, vnl_Script___ruzovazo_buffer_peek_unicode));
    vnl::SetGlobal(vnl_global___ruzovazo_buffer_write_unicode,
                   vnl::Method(f, vnl_Script___ruzovazo_buffer_write_unicode));
    vnl::SetGlobal(vnl_global___ruzovazo_image_speed_get, vnl::Method(f, vnl_Script___ruzovazo_image_speed_get));
    vnl::SetGlobal(vnl_global___ruzovazo_matrix_inverse, vnl::Method(f, vnl_Script___ruzovazo_matrix_inverse));
    return f.Return();
}

namespace textlib {

void Trace(vnl::Frame& frame, std::initializer_list<vnl::Value> parts) {
    vnl::CallArgs(frame, vnl_self_vnl_Script___ruzovazo_trace, parts);
}

void Error(vnl::Frame& frame, std::initializer_list<vnl::Value> parts) {
    vnl::CallArgs(frame, vnl_self_vnl_Script___ruzovazo_error, parts);
}

}  // namespace textlib
