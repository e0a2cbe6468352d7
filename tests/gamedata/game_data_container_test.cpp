// The container and chunk walk against bad files: every size and offset the
// file gives is checked, a bad file fails the load with a clear message, and
// nothing is read past the end of the data.
#include <cstring>
#include <functional>

#include "../app/app_test_util.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The options, features and global scripts are set so that the built file has OPTN, FEAT and GLOB
// chunks for the damage cases to look up and edit. One feature and the single global script 3 are
// also what later tests compare against.
databuild::Description GoodDescription() {
    databuild::Description d;
    d.header->roomOrder = {0, 1};
    d.options = databuild::Options{};
    d.options->entries = {{"custom", "1"}};
    d.features = std::vector<std::string>{"feature_a"};
    d.globalScripts = std::vector<uint32_t>{3};
    return d;
}

// Appends a chunk (tag and data) and fixes the container size.
void AppendChunk(Bytes& bytes, const char* tag, const Bytes& data) {
    bytes.insert(bytes.end(), tag, tag + 4);
    const size_t at = bytes.size();
    bytes.resize(at + 4);
    WriteU32(bytes, at, uint32_t(data.size()));
    bytes.insert(bytes.end(), data.begin(), data.end());
    // Done last, because the container size is the final length less the 8-byte head. With the old
    // value left in place the load would stop at the container size check and never reach the new
    // chunk.
    WriteU32(bytes, 4, uint32_t(bytes.size() - 8));
}

using AppTestContainer = AppTest;

TEST_F(AppTestContainer, BadFilesFailWithAClearMessage) {
    struct Case {
        const char* name;
        // Edits a valid file in place. A case that changes the length must also rewrite the size
        // at offset 4 if it means to get past the container check.
        std::function<void(Bytes&)> damage;
        const char* error;
    };
    const Case cases[] = {
        {"empty file", [](Bytes& b) { b.clear(); }, "less than the 8-byte container head"},
        {"cut inside the head", [](Bytes& b) { b.resize(5); }, "less than the 8-byte container head"},
        {"container size one too large", [](Bytes& b) { WriteU32(b, 4, ReadU32(b, 4) + 1); }, "unexpected size"},
        {"container size too small", [](Bytes& b) { WriteU32(b, 4, 0); }, "unexpected size"},
        {"file cut short", [](Bytes& b) { b.resize(b.size() - 3); }, "unexpected size"},
        {"file cut short, size field matching",
         [](Bytes& b) {
             // Three bytes go, then the size field is made to agree: a 100-byte file would become
             // 97 bytes with 89 in the field. The container check passes, and it is the last
             // chunk's own size that no longer fits.
             b.resize(b.size() - 3);
             WriteU32(b, 4, uint32_t(b.size() - 8));
         },
         "runs past the end of the file"},
        {"chunk size past the end", [](Bytes& b) { WriteU32(b, FindChunk(b, "GEN8") + 4, 0xFFFFFFF0u); },
         "GEN8 chunk at offset 0x8: size 4294967280 runs past the end of the file"},
        {"chunk head cut off", [](Bytes& b) {
             // Only a tag is added, with no size word after it, so the walk finds four bytes where
             // a chunk head needs eight.
             b.insert(b.end(), {'H', 'E', 'L', 'P'});
             WriteU32(b, 4, uint32_t(b.size() - 8));
         },
         "is cut off by the end of the file"},
        {"string offset outside the file", [](Bytes& b) { WriteU32(b, FindChunk(b, "GEN8") + 8 + 0x08, 0x7FFFFF); },
         "string offset 0x7FFFFF is outside the file"},
        {"string without a terminator",
         [](Bytes& b) {
             // The four letters become the last bytes of the file, so size - 4 is the offset of
             // 'a' and no zero byte follows before the end. The offset itself is inside the file,
             // which keeps this apart from the case above. The append has to come first, as the
             // offset is taken from the new length.
             AppendChunk(b, "HELP", {'a', 'b', 'c', 'd'});
             WriteU32(b, FindChunk(b, "GEN8") + 8 + 0x28, uint32_t(b.size() - 4));
         },
         "is not terminated"},
        {"string table count too large", [](Bytes& b) { WriteU32(b, FindChunk(b, "STRG") + 8, 100000); },
         "STRG chunk: string table"},
        {"room order count too large", [](Bytes& b) { WriteU32(b, FindChunk(b, "GEN8") + 8 + 0x80, 0x40000000); },
         "GEN8 chunk: room order"},
        {"options list past the chunk", [](Bytes& b) { WriteU32(b, FindChunk(b, "OPTN") + 8 + 0x3C, 500); },
         "OPTN chunk: options list"},
        {"feature count too large", [](Bytes& b) { WriteU32(b, FindChunk(b, "FEAT") + 8, 0x3FFFFFFF); },
         "FEAT chunk: feature list"},
        {"global script count too large", [](Bytes& b) { WriteU32(b, FindChunk(b, "GLOB") + 8, 9); },
         "GLOB chunk: list"},
        {"unknown tag", [](Bytes& b) { std::memcpy(&b[FindChunk(b, "FEAT")], "ZZZZ", 4); },
         "unknown chunk ZZZZ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetState();
        // Emptied so that the failure message looked for below can only come from this case.
        output.text.clear();
        // Built anew for every case, so one case's damage never carries over into the next.
        Bytes bytes = databuild::Build(GoodDescription());
        c.damage(bytes);
        EXPECT_FALSE(Load(bytes));
        EXPECT_NE(std::string(GameFile_LastError()).find(c.error), std::string::npos) << GameFile_LastError();
        EXPECT_NE(output.text.find("Failed to load the game data: "), std::string::npos);
    }
}

TEST_F(AppTestContainer, HeaderCutBeforeItsVersionFieldsFails) {
    // A version-15 header has its window height at 0x40; here the chunk ends there.
    databuild::ContainerWriter writer;
    databuild::ChunkBuilder& gen8 = writer.AddChunk("GEN8");
    gen8.U8(0);
    gen8.U8(15);
    // Leaves 64 bytes of data, offsets 0 to 0x3F, so a 4-byte field at 0x40 starts exactly at the
    // chunk's end. The writer fills in matching sizes, which leaves the field check as the one
    // that fails.
    gen8.PadTo(0x40);
    EXPECT_FALSE(Load(writer.Finish()));
    EXPECT_NE(std::string(GameFile_LastError()).find("GEN8 chunk: field of 4 bytes at 0x40"), std::string::npos)
        << GameFile_LastError();
}

TEST_F(AppTestContainer, WrongContainerSizeRaisesTheLoadErrorAndReadsNothing) {
    Bytes bytes = databuild::Build(GoodDescription());
    WriteU32(bytes, 4, ReadU32(bytes, 4) + 4);
    // The steps are called one by one here instead of through Load, so that the pre-scan and the
    // chunk walk can each be seen to refuse the file.
    ASSERT_TRUE(GameFile_SetMemory(bytes.data(), bytes.size()));
    EXPECT_FALSE(GameFile_PreScan(GameFile_Data(), GameFile_Size()));
    EXPECT_NE(raised.find("Error attempting to load wad file with unexpected size"), std::string::npos);
    // The chunk walk on its own fails too and keeps nothing of the file.
    EXPECT_FALSE(LoadGameData());
    // The file does hold a feature and a header, so finding neither shows that the walk stopped
    // before reading any chunk.
    EXPECT_TRUE(GameFile_Features().empty());
    EXPECT_FALSE(GameFile_Header().present);
}

TEST_F(AppTestContainer, UnknownChunkIsLoggedAndTheWalkGoesOn) {
    Bytes bytes = databuild::Build(GoodDescription());
    // The data must not be empty: an unknown tag with size 0 is passed over and the load succeeds,
    // as the next test shows.
    AppendChunk(bytes, "QQQQ", {1, 2, 3, 4});
    EXPECT_FALSE(Load(bytes));
    EXPECT_NE(debug.text.find("unknown Chunk QQQQ:"), std::string::npos);
    // Chunks before and after were still read.
    EXPECT_EQ(GameFile_Features().size(), 1u);
    EXPECT_EQ(GameFile_GlobalScripts(), std::vector<uint32_t>{3});
}

TEST_F(AppTestContainer, EmptyContainerAndEmptyChunksLoad) {
    // Eight bytes in all, and a size field of 0 equals 8 - 8. The size check passes, there is no
    // chunk to walk, and the load succeeds without a header.
    EXPECT_TRUE(Load(Bytes{'F', 'O', 'R', 'M', 0, 0, 0, 0}));
    EXPECT_FALSE(GameFile_Header().present);

    // A chunk of size 0 is passed over whatever its tag.
    Bytes bytes = databuild::Build(GoodDescription());
    AppendChunk(bytes, "ZZZZ", {});
    EXPECT_TRUE(Load(bytes)) << GameFile_LastError();
    EXPECT_STREQ(GameFile_LastError(), "");
}

TEST_F(AppTestContainer, EveryTagTheRunnerKnowsHasAReader) {
    const char* const tags[] = {"GEN8", "GLOB", "FUNC", "BGND", "SOND", "CODE", "NINE", "TPAG", "LANG", "STRG",
                                "VARI", "DAFL", "EXTN", "HELP", "RASP", "PSPS", "STAT", "PATH", "EMBI", "PSEM",
                                "ROOM", "VNEN", "TGIN", "TMLN", "SEQN", "OPTN", "AUDO", "AGRP", "SHDR", "UILR",
                                "TXTR", "FEDS", "TAGS", "PSYS", "FEAT", "OBJT", "FONT", "SCPT", "SPRT", "ACRV"};
    for (const char* tag : tags) {
        uint32_t word = 0;
        // Copies the tag's bytes as they lie in memory, the form in which the loader is looked up.
        // On a little-endian machine 'G' (0x47) lands in the lowest byte and '8' (0x38) in the
        // highest, giving 0x384E4547.
        std::memcpy(&word, tag, 4);
        EXPECT_NE(GameFile_FindChunkLoader(word), nullptr) << tag;
    }
    EXPECT_EQ(GameFile_FindChunkLoader(0x384E4547u), GameFile_ReadGEN8);  // "GEN8" as a word
    EXPECT_EQ(GameFile_FindChunkLoader(0x374E4547u), nullptr);            // "GEN7" only in the pre-scan
}

TEST_F(AppTestContainer, KnownChunksWithNoReaderYetLoad) {
    Bytes bytes = databuild::Build(GoodDescription());
    AppendChunk(bytes, "NINE", {0, 0, 0, 0});
    // No entries listed (the entry reader checks listed offsets against the file).
    AppendChunk(bytes, "TPAG", {0, 0, 0, 0, 9, 9, 9, 9});
    AppendChunk(bytes, "SPRT", {0, 0, 0, 0});
    EXPECT_TRUE(Load(bytes)) << GameFile_LastError();
    EXPECT_NE(debug.text.find("Nine-slice resource type not handled yet\n"), std::string::npos);
    uint32_t size = 0;
    EXPECT_NE(GameFile_TexturePages(&size), nullptr);
    // The size covers the whole chunk data: the zero count and the four bytes of 9 after it.
    EXPECT_EQ(size, 8u);
}

}  // namespace
