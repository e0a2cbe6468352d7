// The skeleton kit's readers hold their cost to the size of their input on
// the worst shapes their formats allow: each is read at N and at 4N and may
// take at most about four times the heap, the blocks and the budget units.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "runner/sprite/skeleton/atlas.h"
#include "runner/sprite/skeleton/skeleton_data.h"
#include "runner/sprite/skeleton/skeleton_json.h"
#include "tests/support/reader_growth.h"

namespace skeleton_growth_tests {

// A text of about n bytes made of count copies of item, joined by commas.
std::string Repeat(const std::string& item, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) out += (i ? "," : "") + item;
    return out;
}

// A bounding box of n/16 vertices and n/16 empty deform keys: each key
// stands for the whole vertex array.
std::string DeformKeys(uint32_t n) {
    return R"({"bones": [{"name": "r"}], "slots": [{"name": "s", "bone": "r"}], "skins": [{"name": "default", )"
           R"("attachments": {"s": {"b": {"type": "boundingbox", "vertexCount": )" +
           std::to_string(n / 16) + R"(, "vertices": [)" + Repeat("0,0", n / 16) +
           R"(]}}}}], "animations": {"a": {"deform": {"default": {"s": {"b": [)" + Repeat("{}", n / 16) + "]}}}}}}";
}

// n/64 slots and n/64 draw-order keys with an empty offsets list: each key
// stands for the whole draw order.
std::string DrawOrderKeys(uint32_t n) {
    std::string slots;
    for (uint32_t i = 0; i < n / 64; ++i) slots += (i ? "," : "") + std::string(R"({"name":"s)") + std::to_string(i) + R"(","bone":"r"})";
    return R"({"bones": [{"name": "r"}], "slots": [)" + slots + R"(], "animations": {"a": {"drawOrder": [)" +
           Repeat(R"({"offsets":[]})", n / 64) + "]}}}";
}

// n/48 skins and as many animations, each deforming in the last skin, and
// n/48 events with a key for the last of them each: every name looked up
// among all of its kind.
std::string NamedLookups(uint32_t n) {
    std::string skins, animations, events, keys;
    const uint32_t count = n / 48;
    for (uint32_t i = 0; i < count; ++i) {
        const std::string k = std::to_string(i);
        skins += (i ? "," : "") + std::string(R"({"name":"k)") + k + R"("})";
        animations += (i ? "," : "") + std::string(R"("a)") + k + R"(":{"deform":{"k)" + std::to_string(count - 1) + R"(":{}}})";
        events += (i ? "," : "") + std::string(R"("e)") + k + R"(":{})";
        keys += (i ? "," : "") + std::string(R"({"name":"e)") + std::to_string(count - 1) + R"("})";
    }
    return R"({"skins":[)" + skins + R"(],"events":{)" + events + R"(},"animations":{)" + animations +
           R"(,"z":{"events":[)" + keys + "]}}}";
}

// Region lines of one name on one page.
std::string AtlasRegions(uint32_t n) {
    std::string out = "p.png\nsize: 8, 8\n";
    for (uint32_t i = 0; i < n / 2; ++i) out += "r\n";
    return out;
}

TEST(SkeletonGrowth, TheReadersGrowLinearlyOnTheirWorstShapes) {
    struct Reader {
        const char* name;
        uint32_t n;
        std::function<void(uint32_t)> read;
    };
    auto readJson = [](const std::string& text) {
        skel::SkeletonJson json(static_cast<skel::Atlas*>(nullptr));
        std::unique_ptr<skel::SkeletonData> data(json.ReadSkeletonData(text.data(), text.size()));
        EXPECT_NE(data, nullptr) << "each shape is read whole: " << json.Error();
    };
    const Reader readers[] = {
        {"deform keys", 65536, [&](uint32_t n) { readJson(DeformKeys(n)); }},
        {"draw order keys", 65536, [&](uint32_t n) { readJson(DrawOrderKeys(n)); }},
        {"skin and event names", 65536, [&](uint32_t n) { readJson(NamedLookups(n)); }},
        {"atlas regions", 65536,
         [](uint32_t n) {
             const std::string text = AtlasRegions(n);
             std::unique_ptr<skel::Atlas> atlas(skel::Atlas::Create(text.data(), text.size(), "", nullptr));
             EXPECT_NE(atlas, nullptr);
         }},
    };
    for (const Reader& reader : readers) ReaderGrowth_ExpectLinear(reader.name, reader.n, reader.read);
}

}  // namespace skeleton_growth_tests
