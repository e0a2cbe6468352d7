// What the text element's tests share: the fixture's run started, elements
// made with `new`, their methods called with the element as self, fields
// read and written by name, and a stand-in model for the placement tests
// (a struct with the members and size methods the element reads of a model,
// which an element's own __get_model hands out in place of the class's), and
// a rectangle drawn in the text shader's vertex format.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

#include "tests/textlib/textlib_fixture.h"

namespace element_test_support {

VNL_FUNC(array_length);
VNL_FUNC(vertex_begin);
VNL_FUNC(vertex_colour);
VNL_FUNC(vertex_create_buffer);
VNL_FUNC(vertex_delete_buffer);
VNL_FUNC(vertex_end);
VNL_FUNC(vertex_float2);
VNL_FUNC(vertex_format_add_colour);
VNL_FUNC(vertex_format_add_custom);
VNL_FUNC(vertex_format_add_normal);
VNL_FUNC(vertex_format_add_position_3d);
VNL_FUNC(vertex_format_add_texcoord);
VNL_FUNC(vertex_format_begin);
VNL_FUNC(vertex_format_delete);
VNL_FUNC(vertex_format_end);
VNL_FUNC(vertex_normal);
VNL_FUNC(vertex_position_3d);
VNL_FUNC(vertex_submit);
VNL_FUNC(vertex_texcoord);
VNL_FUNC(variable_struct_set);
VNL_VAR(__cache_state);
VNL_VAR(__stand_in_width);
VNL_VAR(__stand_in_height);
VNL_VAR(__stand_in_model);

// The stand-in model's size methods answer its __stand_in_width and
// __stand_in_height.
inline RValue* StandInWidth(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                            RValue** argv) {
    vnl::ScriptScope f("element_test_support::StandInWidth", self, other, result, argc, argv);
    return f.Return(vnl::Get(f, vnl_var___stand_in_width));
}
inline RValue* StandInHeight(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                             RValue** argv) {
    vnl::ScriptScope f("element_test_support::StandInHeight", self, other, result, argc, argv);
    return f.Return(vnl::Get(f, vnl_var___stand_in_height));
}

// An element's own __get_model in place of the class's: answers the
// element's __stand_in_model.
inline RValue* StandInGetModel(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                               RValue** argv) {
    vnl::ScriptScope f("element_test_support::StandInGetModel", self, other, result, argc, argv);
    return f.Return(vnl::Get(f, vnl_var___stand_in_model));
}

// A rectangle drawn through the current shader in the text shader's vertex
// format (position, normal, colour, texture coordinate, a second colour
// input of two floats): six vertices in a buffer of their own, submitted as
// a triangle list; the buffer and its format are freed when it goes, after
// the caller has flushed the draw.
class TextRectangle {
public:
    TextRectangle(vnl::Frame& f, double x1, double y1, double x2, double y2) : f_(f) {
        constexpr int32_t kFloat2 = 2, kUsageColour = 2, kTriangleList = 4;
        vnl::Call(f, vnl_fn_vertex_format_begin);
        vnl::Call(f, vnl_fn_vertex_format_add_position_3d);
        vnl::Call(f, vnl_fn_vertex_format_add_normal);
        vnl::Call(f, vnl_fn_vertex_format_add_colour);
        vnl::Call(f, vnl_fn_vertex_format_add_texcoord);
        vnl::Call(f, vnl_fn_vertex_format_add_custom, kFloat2, kUsageColour);
        format_ = vnl::Call(f, vnl_fn_vertex_format_end);
        buffer_ = vnl::Call(f, vnl_fn_vertex_create_buffer);
        vnl::Call(f, vnl_fn_vertex_begin, buffer_, format_);
        const double corners[6][2] = {{x1, y1}, {x2, y1}, {x1, y2}, {x2, y1}, {x2, y2}, {x1, y2}};
        for (const auto& corner : corners) {
            vnl::Call(f, vnl_fn_vertex_position_3d, buffer_, corner[0], corner[1], 0);
            vnl::Call(f, vnl_fn_vertex_normal, buffer_, 0, 0, 0);
            vnl::Call(f, vnl_fn_vertex_colour, buffer_, 16777215, 1);
            vnl::Call(f, vnl_fn_vertex_texcoord, buffer_, 0, 0);
            vnl::Call(f, vnl_fn_vertex_float2, buffer_, 0, 0);
        }
        vnl::Call(f, vnl_fn_vertex_end, buffer_);
        vnl::Call(f, vnl_fn_vertex_submit, buffer_, kTriangleList, -1);
    }
    ~TextRectangle() {
        vnl::Call(f_, vnl_fn_vertex_delete_buffer, buffer_);
        vnl::Call(f_, vnl_fn_vertex_format_delete, format_);
    }
    TextRectangle(const TextRectangle&) = delete;
    TextRectangle& operator=(const TextRectangle&) = delete;

private:
    vnl::Frame& f_;
    vnl::Value format_, buffer_;
};

class ElementRun : public textlib_fixture::TextlibRun {
protected:
    void SetUp() override {
        TextlibRun::SetUp();
        ASSERT_TRUE(Start());
    }

    // new __ruzovazo_class_element(text) and (text, unique_id).
    vnl::Value New(const vnl::Value& text) {
        vnl::Frame f("element_test", nullptr, nullptr);
        return vnl::New(f, vnl_self_vnl_Script___ruzovazo_class_element, text);
    }
    vnl::Value New(const vnl::Value& text, const vnl::Value& id) {
        vnl::Frame f("element_test", nullptr, nullptr);
        return vnl::New(f, vnl_self_vnl_Script___ruzovazo_class_element, text, id);
    }
    // element.method(args...), the method found by name on the element.
    vnl::Value On(const vnl::Value& object, const char* method,
                  std::initializer_list<vnl::Value> args = {}) {
        vnl::Frame f("element_test", reinterpret_cast<CInstance*>(object.Object()), nullptr);
        return vnl::CallMethodArgs(f, Field(object, method), args);
    }
    void SetField(const vnl::Value& object, const char* name, const vnl::Value& value) {
        Call(vnl_fn_variable_struct_set, {object, name, value});
    }
    void SetFields(const vnl::Value& object,
                   std::initializer_list<std::pair<const char*, vnl::Value>> fields) {
        for (const auto& [name, value] : fields) SetField(object, name, value);
    }
    vnl::Value Cache() { return vnl::Member(System(), vnl_var___cache_state); }
    int32_t Length(const vnl::Value& array) { return Call(vnl_fn_array_length, {array}).Int(); }

    // A stand-in model: fit scale 1, the four padding flags true, the size
    // given; fields override by name.
    vnl::Value StandInModel(double width, double height,
                            std::initializer_list<std::pair<const char*, vnl::Value>> fields = {}) {
        vnl::Frame f("element_test", nullptr, nullptr);
        const vnl::Value model = vnl::Struct();
        SetFields(model, {{"__fit_scale", 1.0},
                          {"__pad_bbox_l", true},
                          {"__pad_bbox_t", true},
                          {"__pad_bbox_r", true},
                          {"__pad_bbox_b", true},
                          {"__flushed", false},
                          {"__stand_in_width", width},
                          {"__stand_in_height", height},
                          {"__get_width", vnl::Method(f, StandInWidth, false)},
                          {"__get_height", vnl::Method(f, StandInHeight, false)}});
        SetFields(model, fields);
        return model;
    }
    // Makes the element find `model` as its model from now on.
    void UseModel(const vnl::Value& element, const vnl::Value& model) {
        vnl::Frame f("element_test", nullptr, nullptr);
        SetFields(element, {{"__stand_in_model", model},
                            {"__get_model", vnl::Method(f, StandInGetModel, false)}});
    }
};

}  // namespace element_test_support
