// Generator step 1: the element's box, padding, curve, line-height bounds
// and line spacing become the limits the later steps read from the
// generator state: the largest width and height of the text, the bounds of
// a line's height, the line spacing as an added amount and a factor, and
// for text on a curve the curve's arc-length table. Touches no grid.
#include <cmath>
#include <limits>
#include <string>

#include "runner/core/value_ops.h"
#include "textlib/layout/ruzovazo_generator.h"

// Reads the element's raw settings into locals, turns negative "unset" values into usable ones,
// and writes them to the generator state together at the end. A curve goes through the arc-length
// table first, since the table's last entry replaces the width limit. Line spacing comes last and
// can end the step early: a string that doesn't parse returns before the final writes, so the
// limits in the state stay as they were, while a curve's table has already been stored.
VNL_VAR(_generator_state);
VNL_VAR(__generator_state);
VNL_VAR(__element);
VNL_VAR(__wrap_max_width);
VNL_VAR(__wrap_max_height);
VNL_VAR(__padding_l);
VNL_VAR(__padding_t);
VNL_VAR(__padding_r);
VNL_VAR(__padding_b);
VNL_VAR(__bezier_array);
VNL_VAR(__line_height_min);
VNL_VAR(__line_height_max);
VNL_VAR(__line_spacing);
VNL_VAR(__model_max_width);
VNL_VAR(__model_max_height);
VNL_VAR(__line_spacing_add);
VNL_VAR(__line_spacing_multiply);
VNL_VAR(__bezier_lengths_array);
VNL_FUNC(array_create);
VNL_FUNC(is_string);
VNL_FUNC(real);
VNL_FUNC(string);
VNL_FUNC(string_copy);
VNL_FUNC(string_char_at);
VNL_FUNC(string_length);

namespace {

constexpr int32_t kCurveSamples = 20;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Compares through the runtime's own value equality, not the C++ operator, so numbers count as
// equal here under the same rule as in script code.
bool Equal(double a, double b) {
    const vnl::Value x(a), y(b);
    return RValue_Equal(x.Raw(), y.Raw());
}

bool Below(double a, double b) {
    const vnl::Value x(a), y(b);
    return RValue_Less(x.Raw(), y.Raw());
}

// The curve's cumulative arc length at t = k/19 for k = 0 to 19, its start
// at the origin; t grows by adding the step, as the table has always been
// made.
vnl::Value ArcLengths(vnl::Frame& f, const double c[6]) {
    // Entry 0 keeps the 0 it is created with, as the curve starts there; the loop fills entries 1
    // to 19.
    const vnl::Value table = vnl::Call(f, vnl_fn_array_create, kCurveSamples, 0);
    const double step = 1.0 / (kCurveSamples - 1);
    double x = 0, y = 0, length = 0, t = step;
    for (int32_t index = 1; index < kCurveSamples; ++index) {
        const double u = 1 - t;
        const double px = x, py = y;
        // Cubic Bezier with its first point at (0, 0), so that point's term drops out. With c =
        // {30, 0, 60, 0, 90, 0} this reduces to x = 90t, and the table climbs evenly from 0 to
        // about 90.
        x = 3 * u * u * t * c[0] + 3 * u * t * t * c[2] + t * t * t * c[4];
        y = 3 * u * u * t * c[1] + 3 * u * t * t * c[3] + t * t * t * c[5];
        const double dx = x - px, dy = y - py;
        // Adds the straight chord from the previous sample, so the table approximates a bent
        // curve's length from slightly below.
        length += std::sqrt(dx * dx + dy * dy);
        textlib::SetIndex(f, table, index, length);
        t += step;
    }
    return table;
}

void ParseFailure(vnl::Frame& f, const vnl::Value& spacing) {
    f.Line(12);
    textlib::Error(f, {"Could not parse line spacing \"", spacing,
                       "\"\nLine spacing must be number or percentage strings e.g. \"200%\""});
}

}  // namespace

RValue* vnl_Script___ruzovazo_gen_1_model_limits_and_bezier_curves(CInstance* self, CInstance* other, RValue* result,
                                                                   int32_t argc, RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_gen_1_model_limits_and_bezier_curves", self, other, result, argc, argv);
    const vnl::Value state = textlib::SystemStatic(f, vnl_self_vnl_Script___ruzovazo_gen_1_model_limits_and_bezier_curves,
                                                   vnl_var__generator_state, vnl_var___generator_state);
    const vnl::Value element = vnl::Member(state, vnl_var___element);
    const auto field = [&](const LinkRecord& name) { return vnl::Member(element, name).Real(); };

    f.Line(1);
    // A width of 200 with paddings of 10 and 10 leaves 180; a width of -1 stays negative and
    // becomes infinity, meaning no limit. A result of exactly 0 is kept as a limit.
    double maxWidth = field(vnl_var___wrap_max_width) - (field(vnl_var___padding_l) + field(vnl_var___padding_r));
    if (Below(maxWidth, 0)) maxWidth = kInfinity;
    f.Line(2);
    double maxHeight = field(vnl_var___wrap_max_height) - (field(vnl_var___padding_t) + field(vnl_var___padding_b));
    if (Below(maxHeight, 0)) maxHeight = kInfinity;

    f.Line(3);
    const vnl::Value bezier = vnl::Member(element, vnl_var___bezier_array);
    double c[6];
    for (int32_t i = 0; i < 6; ++i) c[i] = vnl::Index(bezier, i).Real();
    // Six equal numbers, such as all zeros, mean no curve: the width limit stands and the state's
    // length table isn't touched.
    if (!Equal(c[0], c[4]) || !Equal(c[1], c[5])) {
        f.Line(4);
        const vnl::Value table = ArcLengths(f, c);
        const double total = vnl::Index(table, kCurveSamples - 1).Real();
        // Infinity means no width was asked for, so the warning appears only when a finite limit
        // is about to be lost.
        if (!Below(maxWidth, 0) && maxWidth != kInfinity) {
            f.Line(5);
            const auto text = [&](double n) { return vnl::Call(f, vnl_fn_string, n); };
            textlib::Trace(f, {"Warning! Maximum width (", text(maxWidth), ") has been replaced with Bezier curve length (",
                               text(total), "). Use -1 as the maximum width to turn off this warning"});
        }
        f.Line(6);
        // The curve's length is taken whole, without subtracting the horizontal padding.
        maxWidth = total;
        vnl::SetMember(state, vnl_var___bezier_lengths_array, table);
    }

    f.Line(7);
    double heightMin = field(vnl_var___line_height_min);
    // Only a negative minimum is replaced; 0 stays 0.
    if (Below(heightMin, 0)) heightMin = 1;
    f.Line(8);
    double heightMax = field(vnl_var___line_height_max);
    if (Below(heightMax, 0)) heightMax = kInfinity;

    f.Line(9);
    const vnl::Value spacing = vnl::Member(element, vnl_var___line_spacing);
    // A plain number is an added amount with factor 0; a percentage is the reverse, so "200%" ends
    // as add 0 and multiply 2.
    vnl::Value spacingAdd = spacing;
    vnl::Value spacingMultiply = 0;
    if (vnl::Call(f, vnl_fn_is_string, spacing).Bool()) {
        const int32_t length = vnl::Call(f, vnl_fn_string_length, spacing).Int();
        // String positions count from 1, so the character at the length is the last one.
        if (vnl::Call(f, vnl_fn_string_char_at, spacing, length).Text() != "%") {
            ParseFailure(f, spacing);
            return f.Return();
        }
        f.Line(10);
        bool parsed = false;
        vnl::Try(
            [&] {
                // Copies everything before the percent sign: "200%" has length 4, so three
                // characters, "200", are converted and divided by 100.
                const vnl::Value number = vnl::Call(f, vnl_fn_real, vnl::Call(f, vnl_fn_string_copy, spacing, 1, length - 1));
                spacingMultiply = number.Real() / 100;
                // Set last, so a conversion that throws leaves it false. The failure is then
                // reported outside the handler, which would otherwise catch that error too.
                parsed = true;
            },
            [&](const vnl::Value& error) { textlib::Trace(f, {error}); });
        if (!parsed) {
            ParseFailure(f, spacing);
            return f.Return();
        }
        spacingAdd = 0;
    }

    f.Line(13);
    vnl::SetMember(state, vnl_var___model_max_width, maxWidth);
    vnl::SetMember(state, vnl_var___model_max_height, maxHeight);
    // The state's height bounds share their names with the element's but hold the resolved values;
    // the element keeps its raw ones.
    vnl::SetMember(state, vnl_var___line_height_min, heightMin);
    vnl::SetMember(state, vnl_var___line_height_max, heightMax);
    vnl::SetMember(state, vnl_var___line_spacing_add, spacingAdd);
    vnl::SetMember(state, vnl_var___line_spacing_multiply, spacingMultiply);
    return f.Return();
}
