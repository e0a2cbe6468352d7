// Reference values: the type table's name lookups and packed asset ids.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "runner/core/reference.h"

namespace {

// Names match exactly: a different case or a trailing space finds nothing and gives -1. In the
// other direction an unlisted code gives "unknown".
TEST(RefTypes, NameLookups) {
    struct Case {
        const char* name;
        int32_t code;
    } cases[] = {
        {"ds_map", 0x2000002},  {"DS_MAP", -1},         {"instance", 0x4000001}, {"object", 0x1000000},
        {"tileset", 0x100000D}, {"flexpanel", 0x8000007}, {"ds_map ", -1},       {"", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(RefType_FromName(c.name), c.code) << c.name;
    EXPECT_EQ(RefType_FromName(nullptr), -1);

    EXPECT_STREQ(RefType_Name(0x8000007), "flexpanel");
    EXPECT_STREQ(RefType_Name(0x8000008), "unknown");
    EXPECT_STREQ(RefType_Name(0x100000B), "particle_system_resource");
    EXPECT_STREQ(RefType_Name(-1), "unknown");

    // Names and codes are unique, so each lookup inverts the other.
    std::set<std::string> names;
    std::set<int32_t> codes;
    // The sets drop duplicates, so 32 distinct names and 32 distinct codes must remain after the
    // loop.
    for (const RefTypeEntry& entry : RefTypeTable) {
        names.insert(entry.name);
        codes.insert(entry.code);
        EXPECT_EQ(RefType_FromName(RefType_Name(entry.code)), entry.code);
    }
    EXPECT_EQ(names.size(), 32u);
    EXPECT_EQ(codes.size(), 32u);
}

// The top byte of an id is the kind and the low 24 bits are the index. Most kinds are added to
// 0x1000000, so kind 13 gives 0x100000D, but 14 and 15 become 0x4000001 and 0x4000004. An id of -1
// is no special case: it splits into kind 255 and index 0xFFFFFF.
TEST(RefTypes, PackedAssetIds) {
    struct Case {
        int32_t id;
        uint32_t type;
        int32_t index;
    } cases[] = {
        {(1 << 24) | 5, 0x1000001, 5},               // sprite 5
        {(14 << 24) | 100001, 0x4000001, 100001},    // instance
        {(15 << 24) | 7, 0x4000004, 7},              // particle system instance
        {0, 0x1000000, 0},                           // object 0
        {(13 << 24) | 0xFFFFFF, 0x100000D, 0xFFFFFF},
        {-1, 0x1000000 + 255, 0xFFFFFF},             // kind byte 255
        {static_cast<int32_t>(0x80000002u), 0x1000000 + 128, 2},
    };
    for (const Case& c : cases) {
        RValue v{};
        // Flags set beforehand must survive, since the initializer writes only the kind and the
        // payload.
        v.flags = 3;
        RValue_InitAssetRef(&v, c.id);
        EXPECT_EQ(v.kind, VALUE_REF) << c.id;
        EXPECT_EQ(v.flags, 3u) << c.id;
        EXPECT_EQ(RValue_RefType(&v), c.type) << c.id;
        EXPECT_EQ(RValue_RefIndex(&v), c.index) << c.id;
        EXPECT_EQ(v.v64, RValue_MakeRef(c.type, static_cast<uint32_t>(c.index))) << c.id;
    }
}

}  // namespace
