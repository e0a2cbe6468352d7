// The readers of outside bytes other than the chunk readers, through their
// built-ins in the real runner's start-up (no fake service): the text forms
// of the data structures, JSON in both families, the save file read as the
// game reads it (its lines, then JSON), fonts from files, sprite
// definitions, gamepad mapping texts, debug input recordings, zip archives,
// the high-score file and flex panel node
// structs as JSON (no built-in applies those yet: they are applied to a
// node directly). Each gets the worst
// shape its format allows at N and at 4N, and takes at most about four times
// the heap, the blocks and the load-budget units (its work) of the smaller. A
// reader whose work is not counted and grows faster than its input runs past
// the test framework's time limit instead: font_add walking every kerning
// pair for every character of a glyph took more than fifteen minutes on these
// fonts. The markup reader of the text library has its own table in the
// library's tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "hostile_numbers_fixture.h"
#include "runner/app/highscore.h"
#include "runner/core/load_budget.h"
#include "runner/core/memory_manager.h"
#include "runner/core/value_convert.h"
#include "runner/data/buffer.h"
#include "runner/data/save_paths.h"
#include "runner/input/gamepad_mapping.h"
#include "runner/input/input_playback.h"
#include "runner/ui/flex_panel.h"
#include "runner/ui/flex_panel_struct.h"
#include "runner/vm/vm_error.h"
#include "tests/support/crafted_font.h"
#include "tests/support/reader_growth.h"
#include "tests/support/zip_archives.h"
#include "tests/text/text_test_support.h"

namespace reader_growth_harness_tests {

namespace {

// The hex text of little-endian words.
std::string Hex(const std::vector<uint32_t>& words) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (uint32_t w : words) {
        for (int b = 0; b < 4; ++b) {
            const uint8_t byte = uint8_t(w >> (8 * b));
            out += kDigits[byte >> 4];
            out += kDigits[byte & 15];
        }
    }
    return out;
}

// A container text of its magic and head words, then records that are all
// arrays claiming the most elements there can be: each array's elements are
// the arrays after it, nested until the reader's depth limit.
std::string ClaimingArrays(std::vector<uint32_t> head, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        head.push_back(2);
        head.push_back(0x7FFFFFFF);
    }
    return Hex(head);
}

// n arrays nested 100 deep, as one JSON array.
std::string NestedJson(uint32_t n, const char* leaf) {
    std::string one = std::string(100, '[') + leaf + std::string(100, ']');
    std::string out = "[";
    for (uint32_t i = 0; i < n / 100; ++i) out += (i ? "," : "") + one;
    return out + "]";
}

// n members of one object, each a deep array.
std::string MembersJson(uint32_t n) {
    std::string out = "{";
    for (uint32_t i = 0; i < n / 100; ++i) {
        out += (i ? ",\"m" : "\"m") + std::to_string(i) + "\":" + std::string(60, '[') + "1" + std::string(60, ']');
    }
    return out + "}";
}

// One sprite of n frames, n messages all at one frame, n frame timings and
// a mask of n bytes.
std::string SpriteDefinition(uint32_t n) {
    std::string frames, messages, timings, mask;
    for (uint32_t i = 0; i < n / 8; ++i) {
        const char* comma = i ? "," : "";
        frames += std::string(comma) + "{\"x\":1}";
        messages += std::string(comma) + "{\"frame\":3,\"message\":\"m\"}";
        timings += std::string(comma) + "{\"frame\":" + std::to_string(i) + ",\"duration\":1}";
        mask += std::string(comma) + "1";
    }
    return "{\"sprites\":{\"spr_grown\":{\"width\":4,\"height\":4,\"frames\":[" + frames + "],\"messages\":[" +
           messages + "],\"frame_info\":[" + timings + "],\"collision_masks\":[[" + mask + "]]}}}";
}

// n node structs as chains of 100 nested "nodes", each node with a style
// and an element, under one node.
std::string FlexPanelJson(uint32_t n) {
    const std::string node = R"({"width": "50%", "margin": 2, "layerElements": [{"type": "Widget"}], "nodes": [)";
    std::string chain;
    for (int depth = 0; depth < 100; ++depth) chain += node;
    chain += "{}";
    for (int depth = 0; depth < 100; ++depth) chain += "]}";
    std::string out = R"({"nodes": [)";
    for (uint32_t i = 0; i < n / 100; ++i) out += (i ? "," : "") + chain;
    return out + "]}";
}

// A debug input recording of n keyboard frames whose every field is 0 (the
// content that compresses most, so the smallest file plays the most
// frames), compressed as the recorder saves it.
std::vector<uint8_t> ZeroFramesRecording(uint32_t n) {
    std::vector<uint8_t> plain;
    const auto word = [&plain](uint32_t v) {
        for (int b = 0; b < 4; ++b) plain.push_back(uint8_t(v >> (8 * b)));
    };
    word(INPUT_PLAYBACK_VERSION);
    for (int i = 0; i < 19; ++i) word(0);
    word(n);
    word(INPUT_PLAYBACK_KEYBOARD);
    plain.push_back(0);
    plain.resize(plain.size() + size_t(n) * 4 * (4 + 3 * 256 + 3));
    Buffer_Standard buffer(plain.data(), int32_t(plain.size()), buffer_fixed, 1, false);
    buffer.usedSize = buffer.size;
    int32_t count = 0;
    uint8_t* packed = buffer.Compress(0, -1, &count);
    std::vector<uint8_t> bytes(packed, packed + (packed ? count : 0));
    MemoryManager_Free(packed);
    return bytes;
}

class ReaderGrowth : public HostileNumbers {
protected:
    struct Reader {
        const char* name;
        uint32_t n;
        // Makes the input of size about n and reads it through the runner.
        std::function<void(uint32_t n)> read;
    };

    // The first ds of a kind, made once.
    static RValue Created(const char* create) {
        RValue id{};
        Raised(create, {}, &id);
        return id;
    }
    static void Call(const char* name, std::vector<RValue> args) {
        RValue result{};
        RValue_InitUndefined(&result);
        const std::string message = Raised(name, std::move(args), &result);
        RValue_Free(&result);
    }
};

TEST_F(ReaderGrowth, EveryOtherReaderOfOutsideBytesGrowsLinearlyOnItsWorstShape) {
    const RValue list = Created("ds_list_create");
    const RValue map = Created("ds_map_create");
    RValue grid{};
    Raised("ds_grid_create", {R(1), R(1)}, &grid);
    const std::vector<uint8_t> base = crafted_font::ReadFile(TestFontFile("DejaVuSans.ttf"));
    ASSERT_FALSE(base.empty());
    int32_t groups = 0;
    const Reader readers[] = {
        {"ds_list_read", 4096,
         [&](uint32_t n) { Call("ds_list_read", {Shared(list), Text(ClaimingArrays({303, n}, n))}); }},
        {"ds_map_read", 4096,
         [&](uint32_t n) { Call("ds_map_read", {Shared(map), Text(ClaimingArrays({403, n}, n))}); }},
        {"ds_grid_read", 4096,
         [&](uint32_t n) { Call("ds_grid_read", {Shared(grid), Text(ClaimingArrays({603, n / 2, 2}, n))}); }},
        {"json_parse", 16384, [&](uint32_t n) { Call("json_parse", {Text(NestedJson(n, "\"text\""))}); }},
        {"json_decode", 16384, [&](uint32_t n) { Call("json_decode", {Text(MembersJson(n))}); }},
        {"save file", 16384,
         [&](uint32_t n) {
             // As the game reads its save: every line joined, then parsed.
             std::string file;
             for (uint32_t i = 0; i < n / 64; ++i) file += std::string(60, ' ') + (i ? "," : "[") + "1\n";
             file += "]\n";
             ASSERT_TRUE(LoadSave_WriteFile("growth_save.json", file.data(), uint32_t(file.size())));
             RValue handle{};
             Raised("file_text_open_read", {Text("growth_save.json")}, &handle);
             std::string joined;
             for (uint32_t line = 0; line <= n / 64; ++line) {
                 RValue text{};
                 Raised("file_text_readln", {Shared(handle)}, &text);
                 if (RValue_Kind(&text) == VALUE_STRING) joined += text.str->text;
                 RValue_Free(&text);
             }
             Call("file_text_close", {handle});
             Call("json_parse", {Text(joined)});
         }},
        {"font_add", 6,
         [&](uint32_t subtables) {
             // Every character below U+10000 shows one glyph that kerns with
             // itself in every pair of the kern table.
             const std::vector<uint8_t> font = crafted_font::Replace(
                 base, crafted_font::OneGlyphMap(0x20, 0xFFFF, 36),
                 crafted_font::SelfKerning(36, subtables, crafted_font::kPairsPerSubtable));
             ASSERT_TRUE(LoadSave_WriteFile("growth_font.ttf", font.data(), uint32_t(font.size())));
             Call("font_add", {Text("growth_font.ttf"), R(12), R(0), R(0), R(32), R(65535)});
         }},
        {"gamecontrollerdb.txt", 16384,
         [&](uint32_t n) {
             // Lines of two commas: the smallest text an entry comes from.
             std::string text;
             for (uint32_t i = 0; i < n / 3; ++i) text += ",,\n";
             ASSERT_TRUE(LoadSave_WriteFile("growth_pads.txt", text.data(), uint32_t(text.size())));
             GamepadMapping_AddFromFile("growth_pads.txt");
         }},
        // Entries that all point at one entry's data, each inflating it again.
        {"zip_unzip", 64,
         [&](uint32_t n) {
             const std::vector<uint8_t> archive = zip_archives::SharedDataArchive(int(n));
             ASSERT_TRUE(LoadSave_WriteFile("growth.zip", archive.data(), uint32_t(archive.size())));
             Call("zip_unzip", {Text("growth.zip"), Text("growth_unzip")});
         }},
        {"flexpanel JSON", 4096,
         [&](uint32_t n) {
             // Errors only flagged, so that every element struct is read.
             g_VMErrorState.suppressed = true;
             YGNodeRef node = FlexPanel_CreateNode(nullptr);
             FlexPanel_JsonToNode(node, FlexPanelJson(n).c_str());
             FlexPanel_DeleteNode(node, true);
             g_VMErrorState.suppressed = false;
             g_VMErrorState.pending = false;
         }},
        {"debug_input_playback", 256,
         [&](uint32_t n) {
             const std::vector<uint8_t> file = ZeroFramesRecording(n);
             ASSERT_TRUE(LoadSave_WriteFile("growth.rec", file.data(), uint32_t(file.size())));
             Call("debug_input_playback", {Text("growth.rec")});
             while (InputPlayback_State().playing) InputPlayback_PlayFrame();
         }},
        {"hiscore.dat", 16384,
         [&](uint32_t n) {
             // Ten names of the longest length a load accepts, then bytes
             // past the table that the stored length still claims.
             std::vector<uint8_t> file = {'H', 'I', 'S', 'C', 0, 0, 0, 0};
             for (int entry = 0; entry < 10; ++entry) {
                 file.insert(file.end(), {0, 1, 0, 0});
                 file.resize(file.size() + 256, 'n');
                 file.insert(file.end(), {1, 0, 0, 0});
             }
             file.resize(std::max<size_t>(file.size(), n), 0);
             for (int b = 0; b < 4; ++b) file[4 + b] = uint8_t(file.size() >> (8 * b));
             ASSERT_TRUE(LoadSave_WriteFile("hiscore.dat", file.data(), uint32_t(file.size())));
             HighScore_ForgetRun();
             Call("highscore_value", {R(1)});
         }},
        {"texturegroup_add", 4096,
         [&](uint32_t n) {
             Call("texturegroup_add", {Text("growth_group" + std::to_string(groups++)), Text("growth.png"),
                                       Text(SpriteDefinition(n))});
         }},
    };
    for (const Reader& reader : readers) ReaderGrowth_ExpectLinear(reader.name, reader.n, reader.read);
    RValue_Free(&grid);
}

}  // namespace

}  // namespace reader_growth_harness_tests
