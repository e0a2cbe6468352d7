// Fuzz target of the text library's markup parser: the runner is started in
// process on the game's data with the game's own code (no service
// replaced), and each input after its first byte is the text of a model
// built in the fallback font; bit 0 of the first byte turns command tags
// off, bit 1 asks for a right-to-left text, bits 2 and 3 choose the box
// (none, wrapped at 40 or at 300, or fit to 200 by 40 up to twice the size),
// bit 4 wraps per character, bit 5 shuffles the reveal order and bit 6
// asks for visual bounds; with bit 7 the input is markdown, which
// ruzovazo_markdown_format turns into the text that is built (the formatter
// answers every text: any error it raises is a finding). Any text parses: the library's own fatal errors
// (an in-line vertical alignment set twice, a [region] without its name) and
// the runtime's errors of the reads tags are defined by (`real` of a
// parameter that is no number, a parameter the tag does not have) are an
// answer, caught here; any other runtime error escaping the build, a sanitizer
// report, a crash or a hang is a finding, and so is a build that publishes
// more entries than its glyph grid holds, or whose words and lines do not
// cover its glyphs once each, in order.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/fuzz/fuzz_game_run.h"
#include "tests/textlib/plain_element.h"
#include "textlib/textlib.h"

namespace markup_fuzz {

VNL_VAR(_system);
VNL_VAR(__generator_state);
VNL_FUNC(ds_grid_width);
VNL_FUNC(ds_grid_get);
VNL_FUNC(variable_struct_get);

// A run of the runner serves this many inputs.
constexpr int32_t kInputsPerRun = 500;

RunnerHarness& Harness() { return FuzzGameRun_Harness("vandrel_markup_fuzz", kInputsPerRun); }

// The element a model build reads, its box chosen by the options byte's
// bits 2 to 4; bit 5 shuffles the reveal order and bit 6 asks for visual
// bounds.
vnl::Value Element(vnl::Frame& f, const std::string& text, bool ignoreTags, bool rightToLeft, uint8_t options) {
    const int32_t box = (options >> 2) & 3;
    const double width = box == 0 ? -1.0 : box == 1 ? 40.0 : box == 2 ? 300.0 : 200.0;
    return plain_element::Make(f, {
                                      {"__text", text},
                                      {"__ignore_command_tags", ignoreTags},
                                      {"__bidi_hint", rightToLeft ? vnl::Value(6.0) : vnl::Value()},
                                      {"__wrap_max_width", width},
                                      {"__wrap_max_height", box == 3 ? 40.0 : -1.0},
                                      {"__wrap_apply", box != 0},
                                      {"__wrap_no_pages", box == 3},
                                      {"__wrap_max_scale", box == 3 ? 2.0 : 1.0},
                                      {"__wrap_per_char", (options & 16) != 0},
                                      {"__randomize_animation", (options & 32) != 0},
                                      {"__visual_bboxes", (options & 64) != 0},
                                  });
}

// The ranges the built words and lines cover, each run as [first, last]:
// true when they cover 0 to count - 1 once each, in order.
bool Covers(vnl::Frame& f, const vnl::Value& grid, int32_t items, int32_t firstRow, int32_t lastRow, int32_t count) {
    int32_t next = 0;
    for (int32_t i = 0; i < items; ++i) {
        if (vnl::Call(f, vnl_fn_ds_grid_get, grid, i, firstRow).Real() != next) return false;
        next = vnl::Call(f, vnl_fn_ds_grid_get, grid, i, lastRow).Int() + 1;
    }
    return next == count;
}

std::string ErrorMessage(const vnl::Value& error) {
    vnl::Frame f("markup_fuzz", nullptr, nullptr);
    return vnl::Call(f, vnl_fn_variable_struct_get, error, "message").Text();
}

// The answers markup may give: the library's own fatal errors, and the
// runtime's errors of the reads the tags are defined by (`real` of a
// parameter that is no number, a parameter the tag does not have).
bool IsMarkupAnswer(const vnl::Value& error) {
    const std::string message = ErrorMessage(error);
    for (const char* answer : {"Zeroruru Zavuri", "unable to convert string", "index out of bounds request"}) {
        if (message.find(answer) != std::string::npos) return true;
    }
    return false;
}

}  // namespace markup_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace markup_fuzz;
    if (size == 0) return 0;
    RunnerHarness& harness = Harness();
    const FuzzRunInput input;
    // A script string ends at its first zero byte, as the text would.
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    {
        vnl::Frame f("markup_fuzz", nullptr, nullptr);
        if ((data[0] & 128) != 0) {
            vnl::Try([&] { text = vnl::Call(f, vnl_self_vnl_Script_ruzovazo_markdown_format, text.c_str()).Text(); },
                     [&](const vnl::Value& error) {
                         std::fprintf(stderr, "markup_fuzz: the markdown formatter raised: %s\n",
                                      ErrorMessage(error).c_str());
                         std::abort();
                     });
        }
        bool built = false;
        vnl::Try(
            [&] {
                vnl::New(f, vnl_self_vnl_Script___ruzovazo_class_model,
                         Element(f, text.c_str(), (data[0] & 1) != 0, (data[0] & 2) != 0, data[0]), "markup fuzz");
                built = true;
            },
            [&](const vnl::Value& error) {
                if (IsMarkupAnswer(error)) return;
                std::fprintf(stderr, "markup_fuzz: a runtime error escaped the model build: %s\n",
                             ErrorMessage(error).c_str());
                std::abort();
            });
        if (built) {
            const vnl::Value system = vnl::Member(vnl::StaticStruct(vnl_self_vnl_Script___ruzovazo_system), vnl_var__system);
            const vnl::Value state = vnl::Member(system, vnl_var___generator_state);
            const int32_t count = vnl::Call(f, vnl_fn_variable_struct_get, state, "__glyph_count").Int();
            const int32_t width =
                vnl::Call(f, vnl_fn_ds_grid_width, vnl::Call(f, vnl_fn_variable_struct_get, state, "__glyph_grid")).Int();
            if (count < 1 || count > width) {
                std::fprintf(stderr, "markup_fuzz: %d entries published for a grid %d wide\n", count, width);
                std::abort();
            }
            const int32_t words = vnl::Call(f, vnl_fn_variable_struct_get, state, "__word_count").Int();
            const int32_t lines = vnl::Call(f, vnl_fn_variable_struct_get, state, "__line_count").Int();
            const vnl::Value wordGrid = vnl::Call(f, vnl_fn_variable_struct_get, state, "__word_grid");
            const vnl::Value lineGrid = vnl::Call(f, vnl_fn_variable_struct_get, state, "__line_grid");
            if (!Covers(f, wordGrid, words, 2, 3, count)) {
                std::fprintf(stderr, "markup_fuzz: the words do not cover the %d entries\n", count);
                std::abort();
            }
            // A fit-to-box search that never fits ends on a pass abandoned
            // at the word too wide for the box.
            const bool fitToBox = ((data[0] >> 2) & 3) == 3;
            if (!fitToBox && !Covers(f, lineGrid, lines, 2, 3, words)) {
                std::fprintf(stderr, "markup_fuzz: the lines do not cover the %d words\n", words);
                std::abort();
            }
        }
    }
    // No value is held across the frame, whose collector may free it.
    harness.StepFrames(1);
    return 0;
}
