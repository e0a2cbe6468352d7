// The text reads of the containers cost at most a fixed multiple of their
// text: crafted texts whose nested arrays each claim every byte left, and
// long texts of every container kind, are read with one slot budget per read,
// their heap peak and total asked-for bytes held against the text's length at
// two sizes.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "runner/data/ds_grid.h"
#include "runner/data/ds_list.h"
#include "runner/data/ds_map.h"
#include "runner/data/ds_sequence.h"
#include "tests/data/ds_test_util.h"
#include "tests/support/heap_peak.h"

namespace {

using DsTextBudget = DsTest;

std::string Word(uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X", value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF,
                  value >> 24);
    return text;
}

// Arrays nested depth deep, each claiming INT32_MAX elements, the first
// element of each the next array; then padding bytes that every level could
// claim as its own.
std::string NestedArrays(int depth, size_t padding) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += Word(2) + Word(0x7FFFFFFF);
    text.append(padding * 2, '0');
    return text;
}

// Real records (kind 0, eight bytes) count times.
std::string Reals(size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += Word(0) + "000000000000F03F";
    return text;
}

struct Case {
    const char* name;
    // The crafted text for a size of about `bytes` bytes.
    std::function<std::string(size_t bytes)> text;
    // Reads it into a fresh container; true when the read took it.
    std::function<bool(const std::string&)> read;
};

bool ReadList(const std::string& text) { return CDS_List().ReadFromString(text.c_str(), false); }

const Case kCases[] = {
    {"list of nested arrays", [](size_t n) { return Word(303) + Word(1) + NestedArrays(60, n); }, ReadList},
    {"map of nested arrays",
     [](size_t n) { return Word(403) + Word(1) + Word(0) + "0000000000000000" + NestedArrays(60, n); },
     [](const std::string& t) { return CDS_Map().ReadFromString(t.c_str()); }},
    {"grid of nested arrays",
     [](size_t n) { return Word(603) + Word(1) + Word(1) + NestedArrays(60, n); },
     [](const std::string& t) { return CDS_Grid(1, 1).ReadFromString(t.c_str(), false); }},
    {"middle-format rows of nested arrays",
     [](size_t n) { return Word(302) + Word(1) + Word(2) + Word(0x7FFFFFFF) + NestedArrays(60, n); }, ReadList},
    {"stack of many values", [](size_t n) { return Word(103) + Word(0x7FFFFFFF) + Reals(n / 12); },
     [](const std::string& t) { return CDS_Stack().ReadFromString(t.c_str(), false); }},
    {"queue of many values",
     [](size_t n) { return Word(203) + Word(0x7FFFFFFF) + Word(0) + Word(0x7FFFFFFF) + Reals(n / 12); },
     [](const std::string& t) { return CDS_Queue().ReadFromString(t.c_str(), false); }},
    {"priority of many values", [](size_t n) { return Word(503) + Word(0x7FFFFFFF) + Reals(n / 12); },
     [](const std::string& t) { return CDS_Priority().ReadFromString(t.c_str(), false); }},
};

TEST_F(DsTextBudget, CraftedTextsCostAtMostAFixedMultipleOfTheirLength) {
    constexpr size_t kSmall = 32 * 1024;
    for (const Case& c : kCases) {
        heap_peak::Figures figures[2];
        for (int k = 0; k < 2; ++k) {
            const std::string text = c.text(k == 0 ? kSmall : 8 * kSmall);
            bool read = false;
            figures[k] = heap_peak::Measure([&] { read = c.read(text); });
            EXPECT_TRUE(read) << c.name;
            // Each four bytes of text (eight hex digits) can make at most one
            // 16-byte slot, which may hold an empty array's record; with the
            // decoded bytes, under 32 bytes per hex digit.
            EXPECT_LE(figures[k].peakBytes, int64_t(32 * text.size())) << c.name << " at " << text.size();
            if (figures[k].totalBytes >= 0) {
                EXPECT_LE(figures[k].totalBytes, int64_t(48 * text.size())) << c.name << " at " << text.size();
            }
        }
        // Eight times the text: at most about eight times the cost.
        EXPECT_LE(figures[1].peakBytes, 10 * figures[0].peakBytes + 4096) << c.name;
        EXPECT_LE(figures[1].allocations, 10 * figures[0].allocations + 64) << c.name;
    }
}

// The budget is shared by the whole read, not handed out again per level:
// the innermost arrays of a deep text get only what the outer ones left.
TEST_F(DsTextBudget, NestedArraysShareOneBudget) {
    const std::string text = Word(303) + Word(1) + NestedArrays(4, 64);
    CDS_List list;
    ASSERT_TRUE(list.ReadFromString(text.c_str(), false));
    ASSERT_EQ(list.Size(), 1);
    // 64 padding bytes and the 32 of the array heads: 24 records could
    // begin, and every level's slots come out of the same 24 (one was the
    // list's own).
    int64_t slots = 0;
    const RValue* value = list.GetItem(0);
    while (value != nullptr && (value->kind & VALUE_KIND_MASK) == VALUE_ARRAY) {
        slots += value->arr->length;
        value = value->arr->length > 0 ? &value->arr->items[0] : nullptr;
    }
    EXPECT_GT(slots, 0);
    EXPECT_LE(slots, 24);
}

}  // namespace
