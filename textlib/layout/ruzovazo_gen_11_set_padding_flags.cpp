// Generator step 11, the last of a build: for each side, whether the
// element's padding widens the model's box on that side (true) or on the
// opposite one (false), so that the box grows away from where the text is
// anchored: top-aligned text grows downwards, left-aligned text to the
// right, and middle, centred or mixed left and right text takes each
// padding on its own side.
#include "runner/core/value_ops.h"
#include "textlib/layout/ruzovazo_generator.h"

VNL_VAR(_generator_state);
VNL_VAR(__generator_state);
VNL_VAR(__uses_halign_left);
VNL_VAR(__uses_halign_center);
VNL_VAR(__uses_halign_right);
VNL_VAR(__valign);
VNL_VAR(__pad_bbox_l);
VNL_VAR(__pad_bbox_t);
VNL_VAR(__pad_bbox_r);
VNL_VAR(__pad_bbox_b);

namespace set_padding_flags {

constexpr int32_t kValignTop = 0;
constexpr int32_t kValignBottom = 2;

}  // namespace set_padding_flags

RValue* vnl_Script___ruzovazo_gen_11_set_padding_flags(CInstance* self, CInstance* other, RValue* result,
                                                       int32_t argc, RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_gen_11_set_padding_flags", self, other, result, argc, argv);
    const vnl::Value state = textlib::SystemStatic(f, vnl_self_vnl_Script___ruzovazo_gen_11_set_padding_flags,
                                                   vnl_var__generator_state, vnl_var___generator_state);
    f.Line(1);
    const vnl::Value valign = vnl::Get(f, vnl_var___valign);
    vnl::Set(f, vnl_var___pad_bbox_t, !RValue_EqualInt(valign.Raw(), set_padding_flags::kValignTop));
    vnl::Set(f, vnl_var___pad_bbox_b, !RValue_EqualInt(valign.Raw(), set_padding_flags::kValignBottom));

    f.Line(4);
    const bool left = vnl::Member(state, vnl_var___uses_halign_left).Bool();
    const bool centre = vnl::Member(state, vnl_var___uses_halign_center).Bool();
    const bool right = vnl::Member(state, vnl_var___uses_halign_right).Bool();
    bool padLeft = false;
    bool padRight = true;
    if (centre || (left && right)) {
        padLeft = true;
    } else if (right) {
        padLeft = true;
        padRight = false;
    }
    vnl::Set(f, vnl_var___pad_bbox_l, padLeft);
    vnl::Set(f, vnl_var___pad_bbox_r, padRight);
    return f.Return();
}
