// Shared fixture of the input recording tests: the input fixture with a save
// area in a temporary folder, the output console captured, and the posted
// asynchronous events kept. Helpers read recordings back and write crafted
// ones.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runner/core/memory_manager.h"
#include "runner/data/buffer.h"
#include "runner/data/buffer_table.h"
#include "runner/data/ds_map.h"
#include "runner/data/ds_value.h"
#include "runner/data/save_paths.h"
#include "runner/input/input_playback.h"
#include "runner/object/object_services.h"
#include "runner/vm/console.h"
#include "tests/input/input_test_support.h"
#include "tests/support/text_console.h"

namespace input_playback_test {

// One posted event: its number and the map's "event_type" and size.
struct Posted {
    int32_t number;
    std::string type;
    // Stays -1 when the map index finds no map, which sets it apart from an empty map's 0.
    int32_t size;
};

// Shared by all the tests, so SetUp clears it and a test counts only its own events.
inline std::vector<Posted> g_posted;
// Both folders end in a slash, so a file name can be appended directly. They are globals because
// the path callbacks set in SetUp capture nothing and hand out pointers into these strings.
inline std::string g_saveArea;
inline std::string g_gameFolder;

// Takes the place of the asynchronous event service. It consumes the map it is given: type and
// size are copied out first, then the map is destroyed. A map without "event_type" leaves the type
// empty.
inline void CapturePosted(int32_t map, int32_t number) {
    Posted posted{number, "", -1};
    if (CDS_Map* m = DsMap_FromIndex(map)) {
        posted.size = m->Size();
        RValue key = input_test::Text("event_type");
        if (DsMapPair* pair = m->Find(&key)) posted.type = RValue_GetStringOrEmpty(&pair->value);
        RValue_Free(&key);
    }
    DestroyDsMap(map, true);
    g_posted.push_back(posted);
}

// The bytes of a file; empty when there is none.
inline std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Inflates a saved recording with the buffer's own decompression.
inline std::vector<uint8_t> Inflate(const std::vector<uint8_t>& packed) {
    // The buffer works on this copy through a plain pointer, so the copy is declared first and
    // outlives it.
    std::vector<uint8_t> copy = packed;
    Buffer_Standard buffer(copy.data(), int32_t(copy.size()), buffer_fixed, 1, false);
    // The bytes were there before the buffer, not written through it, so all of them are marked as
    // used.
    buffer.usedSize = buffer.size;
    int32_t count = 0;
    uint8_t* plain = buffer.Decompress(&count);
    // A null result gives an empty range, and so an empty vector.
    std::vector<uint8_t> bytes(plain, plain + (plain ? count : 0));
    MemoryManager_Free(plain);
    return bytes;
}

// The reverse of Inflate, over the whole input; a null result again gives an empty vector.
inline std::vector<uint8_t> Deflate(const std::vector<uint8_t>& plain) {
    std::vector<uint8_t> copy = plain;
    Buffer_Standard buffer(copy.data(), int32_t(copy.size()), buffer_fixed, 1, false);
    buffer.usedSize = buffer.size;
    int32_t count = 0;
    uint8_t* packed = buffer.Compress(0, int32_t(copy.size()), &count);
    std::vector<uint8_t> bytes(packed, packed + (packed ? count : 0));
    MemoryManager_Free(packed);
    return bytes;
}

// A recording's bytes put together by hand, little-endian.
struct Bytes {
    std::vector<uint8_t> data;
    Bytes& Word(uint32_t v) {
        // Lowest byte first: 20833 is 0x5161 and becomes 61 51 00 00.
        for (int i = 0; i < 4; ++i) data.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    Bytes& Int(int32_t v) { return Word(uint32_t(v)); }
    Bytes& Text(const std::string& s) {
        data.insert(data.end(), s.begin(), s.end());
        // The terminating zero is written even for an empty string, which takes one byte.
        data.push_back(0);
        return *this;
    }
    Bytes& Repeat(int32_t value, int32_t count) {
        for (int32_t i = 0; i < count; ++i) Int(value);
        return *this;
    }
    // The header with the random state of seed 7, words 100 + i.
    Bytes& Header(int32_t version, int32_t frames, int32_t flags, const std::string& name = "") {
        // Version, seed and index fill 12 bytes and the 16 words 64 more; after a zero word the
        // frame count lands at 80, the flags at 84 and the name at 88.
        Int(version).Word(7).Word(0);
        for (uint32_t i = 0; i < 16; ++i) Word(100 + i);
        return Int(0).Int(frames).Int(flags).Text(name);
    }
};

// Reads little-endian words at offsets.
struct Layout {
    // Only a reference, so the vector must outlive the Layout.
    const std::vector<uint8_t>& bytes;
    uint32_t Word(size_t at) const {
        // With 100 bytes, offset 96 is the last that can be read. A read past the end fails the
        // test but lets it run on with a marker value.
        if (at + 4 > bytes.size()) {
            ADD_FAILURE() << "offset " << at << " past " << bytes.size();
            return 0xDEADBEEF;
        }
        // Each byte is widened to unsigned before its shift, as a top byte of 128 or more would
        // not fit a signed int.
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
               uint32_t(bytes[at + 3]) << 24;
    }
    int32_t Int(size_t at) const { return int32_t(Word(at)); }
};

class PlaybackTest : public input_test::InputTest {
protected:
    void SetUp() override {
        input_test::InputTest::SetUp();
        g_posted.clear();
        char pattern[] = "/tmp/vandrel_inputrec_XXXXXX";
        // mkdtemp replaces the X's in place, so the pattern must be a writable array.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        g_saveArea = root_ + "/save/";
        g_gameFolder = root_ + "/game/";
        std::filesystem::create_directories(g_saveArea);
        std::filesystem::create_directories(g_gameFolder);
        SavePathSources sources;
        sources.saveArea = [] { return g_saveArea.c_str(); };
        sources.workingFolder = [] { return g_gameFolder.c_str(); };
        LoadSave_SetPathSources(sources);
        ObjectServices services{};
        services.postAsyncEvent = CapturePosted;
        Object_SetServices(&services);
        previousConsole_ = g_pOutputConsole;
        g_pOutputConsole = &console_;
    }

    void TearDown() override {
        // The console is a member of the fixture, so the global pointer must leave it before the
        // fixture is destroyed.
        g_pOutputConsole = previousConsole_;
        input_test::InputTest::TearDown();
        Object_SetServices(nullptr);
        Buffer_FreeAll();
        DS_FreeAll();
        LoadSave_SetPathSources(SavePathSources{});
        SavePath_FreeCachedPaths();
        // With an error code remove_all reports failure without throwing, so a failed cleanup does
        // not fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    // The console's text since the last call.
    std::string TakeLog() {
        // Taking the text also clears it, so each check sees only the lines logged after the one
        // before.
        std::string text = console_.text;
        console_.text.clear();
        return text;
    }

    std::string SavePath(const std::string& name) const { return g_saveArea + name; }

    // A crafted recording, compressed into the save area.
    void Store(const std::string& name, const Bytes& plain) const { WriteFile(SavePath(name), Deflate(plain.data)); }

    std::string root_;
    TextConsole console_;
    tagIConsole* previousConsole_ = nullptr;
};

}  // namespace input_playback_test
