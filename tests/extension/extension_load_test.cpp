// The EXTN reader on fixtures of the data builder: what it reads comes back
// field for field, empty places stay empty, a negative file count is 0, the
// engine maker's package gives no id, and offsets, counts and ids the chunk
// cannot hold fail the read with a message and leave no package.
#include <gtest/gtest.h>

#include "tests/extension/extension_fixture.h"

namespace extension_load_test {
namespace {

using namespace extension_fixture;

// Builds small data files from descriptions, reads their EXTN chunk back and checks the packages
// and lookup tables that result. Read does both halves of a load: it parses the chunk and, if that
// succeeds, builds the id tables, so lookups can be tested straight after it. The failure tests
// start from bytes that read well and overwrite single words, finding them by following the
// offsets stored in the chunk. Packages and tables are shared by the whole process, which is why
// they are freed after each test.
class ExtensionLoad : public ::testing::Test {
protected:
    void TearDown() override { Extension_FreeAll(); }
};

TEST_F(ExtensionLoad, PackagesFilesFunctionsAndOptionsComeBackAsWritten) {
    // Three argument types are given, so argumentCount must be 3, and slot 3 is the first one the
    // file does not fill.
    auto function = Function("ext_add", 3, {0, 1, 0});
    function.callingConvention = 12;
    function.resultType = 1;
    auto file = File("adder.dll", "ext_start", "ext_stop", {function, Function("ext_sub", 4)});
    file.kind = 1;
    ASSERT_EQ(Read(Built({Package("pkg.id", "Adder", {file}, {Option("greeting", "hello", 2)})})), "");

    ASSERT_EQ(Extension_PackageCount(), 1);
    const CExtensionPackage* p = Extension_Package(0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->id, "pkg.id");
    EXPECT_EQ(p->name, "Adder");
    EXPECT_EQ(p->version, "1.2.3");
    EXPECT_EQ(p->fourthText, "kept");
    ASSERT_EQ(p->files.Count(), 1);
    const CExtensionFile& f = *p->files.At(0);
    EXPECT_EQ(f.fileName, "adder.dll");
    EXPECT_EQ(f.initFunction, "ext_start");
    EXPECT_EQ(f.finalFunction, "ext_stop");
    EXPECT_EQ(f.kind, 1);
    ASSERT_EQ(f.functions.Count(), 2);
    const CExtensionFunction& add = *f.functions.At(0);
    EXPECT_EQ(add.name, "ext_add");
    EXPECT_EQ(add.externalName, "ext_add_native");
    EXPECT_EQ(add.id, 3);
    EXPECT_EQ(add.callingConvention, 12);
    EXPECT_EQ(add.resultType, 1);
    EXPECT_EQ(add.argumentCount, 3);
    EXPECT_EQ(add.argumentTypes[1], 1);
    EXPECT_EQ(add.argumentTypes[3], 2) << "types past the count keep their default";
    ASSERT_EQ(p->options.Count(), 1);
    EXPECT_EQ(p->options.At(0)->name, "greeting");
    // The value comes back in the encoded form that ExtensionOptionValue stored; the reader does
    // not turn it back into "hello".
    EXPECT_EQ(p->options.At(0)->value, "aGVsbG8=");
    EXPECT_EQ(p->options.At(0)->kind, 2);

    // The native file's functions are in the id tables, found by name or
    // external name; no library loads yet, so the native index stays -1.
    EXPECT_EQ(Extension_IdTables().highestId, 4);
    EXPECT_TRUE(Extension_FunctionExists(3));
    // Id 2 lies below the highest id but belongs to no function, so a gap in the table must not
    // count as a function.
    EXPECT_FALSE(Extension_FunctionExists(2));
    EXPECT_EQ(Extension_IdTables().nativeIndex[3], -1);
    EXPECT_EQ(Extension_IdTables().function[3]->package, p);
    EXPECT_EQ(Extension_FindFunction("ext_sub_native"), 4);
    EXPECT_EQ(Extension_FindFunction("nothing"), -1);
    EXPECT_STREQ(Extension_GetFunctionName(4), "ext_sub");
    // Id 7 is past the highest id, 4, and must give null rather than an entry beyond the table.
    EXPECT_EQ(Extension_GetFunctionName(7), nullptr);
}

TEST_F(ExtensionLoad, EmptyPlacesNegativeCountsAndTheReservedPackage) {
    auto withEmptyFile = Package("a", "WithEmptyFile", {File("one.dll", "", "", {Function("f1", 1)}), File("x")});
    // The place stays in the file list without a record behind it. The reader keeps an empty file
    // there, so the count is still 2 and later files would keep their positions.
    withEmptyFile.files[1].present = false;
    auto negative = Package("b", "NegativeCount", {File("two.dll", "", "", {Function("f2", 2)})});
    // The written count replaces the real one, so the file and its function f2 are in the
    // description but are not read back.
    negative.fileCount = -3;
    databuild::ExtensionPackageDescription empty;
    empty.present = false;
    auto reserved = Package(EXTENSION_RESERVED_PACKAGE, "Maker", {File("maker.dll", "", "", {Function("m", 90)})});
    // Ids 5 and 6 are the highest outside the reserved package. They raise highestId to 6 even
    // though neither function exists for the id lookup.
    auto scripts = Package("c", "Scripts", {File("code.vnl", "", "", {Function("s", 5)}), File("plain", "", "", {Function("t", 6)})});
    ASSERT_EQ(Read(Built({withEmptyFile, empty, negative, reserved, scripts})), "");

    ASSERT_EQ(Extension_PackageCount(), 5);
    EXPECT_EQ(Extension_Package(1), nullptr);
    const CExtensionPackage& first = *Extension_Package(0);
    ASSERT_EQ(first.files.Count(), 2);
    EXPECT_EQ(first.files.At(1)->fileName, "");
    EXPECT_EQ(first.files.At(1)->functions.Count(), 0);
    EXPECT_EQ(Extension_Package(2)->files.Count(), 0);
    // The maker's id 90 is not counted; script files' functions get no kind.
    EXPECT_EQ(Extension_IdTables().highestId, 6);
    EXPECT_FALSE(Extension_FunctionExists(5));
    EXPECT_FALSE(Extension_FunctionExists(6));
    EXPECT_EQ(Extension_FindFunction("m"), 90) << "the maker's functions are still found by name";
    // The index is a place in the package list, and the empty place at 1 is counted, so the fourth
    // entry is 3.
    EXPECT_EQ(Extension_FindPackage("Maker"), 3);
    EXPECT_EQ(Extension_FindPackage("b"), -1) << "packages are found by name, not id";
}

TEST_F(ExtensionLoad, AFileOfKindFiveGivesUncallableIdsAndANegativeIdIsLeftOut) {
    // A negative id cannot index the tables, so -4 leaves highestId at 2. The lookup by name still
    // returns it as it stands, which differs from the -1 for a name not found.
    auto file = File("k5.dll", "", "", {Function("five", 2), Function("below", -4)});
    file.kind = 5;
    ASSERT_EQ(Read(Built({Package("p", "Five", {file})})), "");
    EXPECT_EQ(Extension_IdTables().kind[2], EXTENSION_KIND_UNCALLABLE);
    EXPECT_EQ(Extension_IdTables().highestId, 2);
    EXPECT_EQ(Extension_FindFunction("below"), -4);
}

TEST_F(ExtensionLoad, TemporaryIdsGiveWayToTheFilesText) {
    auto noId = Package("", "NoId");
    noId.id.reset();
    ASSERT_EQ(Read(Built({noId})), "") << "an absent id text reads as empty";
    EXPECT_EQ(Extension_Package(0)->id, "");
    // A package made directly keeps the id text passed to it, whereas the loaded one above ends
    // with an empty id and no temporary text.
    EXPECT_EQ(CExtensionPackage("temp12").id, "temp12");
}

// Bytes that lie about offsets, counts and ids: each read fails with its
// message and keeps no package.
TEST_F(ExtensionLoad, OffsetsCountsAndIdsOutsideTheChunkFailTheRead) {
    const std::vector<uint8_t> good =
        Built({Package("p", "Good", {File("g.dll", "", "", {Function("g", 1, {0, 0})})}, {Option("o", "1", 1)})});
    uint32_t size = 0;
    const uint32_t start = ChunkStart(good, &size);
    // Stored offsets count from the start of the file, not of the chunk, so each word read can be
    // used directly as the next position. The lists begin with a count, followed by one offset per
    // entry.
    const uint32_t package = Word(good, start + 4);
    const uint32_t fileList = Word(good, package + 16);
    const uint32_t fileRecord = Word(good, fileList + 4);
    const uint32_t functionRecord = Word(good, fileRecord + 20);
    const uint32_t optionList = Word(good, package + 20);
    struct Case {
        const char* what;
        uint32_t at;
        uint32_t value;
        const char* message;
    };
    // Each case spoils one word of a fresh copy, so its message can come from that word alone. The
    // option offset is a near miss: it points inside the chunk but leaves just four bytes, too few
    // for the record. The huge id must be refused by the load itself, before tables reaching up to
    // that id are built.
    const Case cases[] = {
        {"package count", start, 0xFFFFFFFFu, "package table"},
        {"package offset past the file", start + 4, uint32_t(good.size()) + 64, "package 0"},
        {"package offset before the chunk", start + 4, 8, "package 0"},
        {"file list offset", package + 16, 0x7FFFFFF0u, "file list of package 0"},
        {"file count", fileList, 0x40000000u, "file list of package"},
        {"function count", fileRecord + 16, 0x7FFFFFFFu, "function table"},
        {"function offset 0", fileRecord + 20, 0, "function 0"},
        {"argument count", functionRecord + 20, 0x10000000u, "argument types"},
        {"function name", functionRecord, uint32_t(good.size()) + 9, "string offset"},
        {"option count", optionList, 0x7FFFFFFFu, "option list of package"},
        {"option offset", optionList + 4, start + size - 4, "option 0"},
        {"huge id", functionRecord + 4, 0x7FFFFFFEu, "function ids"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        SetWord(bad, c.at, c.value);
        const std::string error = Read(bad);
        // Searching backwards from position 0 can match only at the very start, so this tests that
        // the message begins with the chunk's name.
        EXPECT_EQ(error.rfind("EXTN chunk", 0), 0u) << c.what << ": " << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(Extension_PackageCount(), 0) << c.what;
    }
    // A chunk cut short: its records run past the end.
    for (uint32_t cut : {0u, 3u, 8u, size / 2, size - 1}) {
        // The cuts leave no count, part of a count, a count with one offset but no record, half
        // the chunk, and all but its last byte. The file stays whole, so the bounds must come from
        // the chunk size passed in.
        EXPECT_NE(Read(good, cut), "") << "cut at " << cut;
        EXPECT_EQ(Extension_PackageCount(), 0);
    }
    // The untouched bytes must still read after all those failures, which shows that a failed load
    // leaves nothing behind to disturb the next one.
    EXPECT_EQ(Read(good), "");
    EXPECT_EQ(Extension_PackageCount(), 1);
}

// Function lookups by name answer from an index built with the id tables:
// the first function over packages, files and functions in order whose name
// or external name matches, as a walk over them would find; nothing once
// the packages are freed.
TEST_F(ExtensionLoad, FunctionLookupsFindTheFirstCarrierOfANameUntilFreed) {
    // Function would give every external name the ending "_native"; setting it by hand lets names
    // and external names collide on purpose.
    auto named = [](const char* name, const char* external, int32_t id) {
        auto f = Function(name, id);
        f.externalName = external;
        return f;
    };
    // The empty place comes first, so both the index and the walk must step over a null package
    // before they reach any function.
    databuild::ExtensionPackageDescription empty;
    empty.present = false;
    auto first = Package("a", "First",
                         {File("one.dll", "", "",
                               {named("dup", "dup_ext", 10), named("dup", "other", 11), named("alias", "shared", 12),
                                named("shared", "x1", 13), named("byname", "y1", 14)}),
                          File("two.dll", "", "", {named("later", "byname", 15), named("twice", "twice", 16)})});
    auto second = Package("b", "Second",
                          {File("three.dll", "", "",
                                {named("dup", "z", 20), named("second_only", "s_ext", 21), named("x2", "dup_ext", 22)}),
                           File("code.vnl", "", "", {named("script_fn", "script_ext", 23)})});
    // The external name repeats a function name of the package before it, so "second_only" must
    // answer 21 and not 90.
    auto reserved = Package(EXTENSION_RESERVED_PACKAGE, "Maker", {File("maker.dll", "", "", {named("m", "second_only", 90)})});
    ASSERT_EQ(Read(Built({empty, first, second, reserved})), "");

    const struct {
        const char* name;
        int32_t id;
        const char* why;
    } cases[] = {
        {"dup", 10, "the first of three functions of one name, in one file and in a later package"},
        {"dup_ext", 10, "an external name met first, before a later function of another package"},
        {"shared", 12, "an external name comes before a later function's own name"},
        {"byname", 14, "a name comes before a later file's external name"},
        {"later", 15, "a function of the second file"},
        {"twice", 16, "name and external name alike"},
        {"other", 11, "the external name of the second duplicate"},
        {"second_only", 21, "a later package's name before the maker's external name"},
        {"s_ext", 21, "a later package's external name"},
        {"script_fn", 23, "a script file's function by name"},
        {"script_ext", 23, "and by external name"},
        {"m", 90, "the maker's function"},
        {"missing", -1, "no function carries it"},
        {"", -1, "no function has an empty name"},
        {"Dup", -1, "names match byte for byte"},
    };
    // What a walk over the packages in order finds, to hold the index to.
    auto walk = [](const char* name) {
        for (int32_t p = 0; p < Extension_PackageCount(); ++p) {
            if (const CExtensionPackage* package = Extension_Package(p)) {
                // Each package is searched to its end before the next, so a match on an external
                // name in an early package beats a match on the plain name in a later one.
                if (const CExtensionFunction* f = Extension_FindPackageFunction(*package, name)) return f->id;
            }
        }
        return -1;
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Extension_FindFunction(c.name), c.id) << c.name << ": " << c.why;
        EXPECT_EQ(walk(c.name), c.id) << c.name << ": the walk over the packages agrees";
    }
    EXPECT_EQ(Extension_FindFunction(nullptr), -1);

    Extension_FreeAll();
    // The names asked for are literals of the test, not text owned by the packages, so they can
    // still be used after the packages are gone.
    for (const auto& c : cases) EXPECT_EQ(Extension_FindFunction(c.name), -1) << c.name << " after freeing";

    ASSERT_EQ(Read(Built({Package("c", "Again", {File("again.dll", "", "", {named("dup", "fresh", 30)})})})), "");
    EXPECT_EQ(Extension_FindFunction("dup"), 30) << "a new load answers from its own packages";
    EXPECT_EQ(Extension_FindFunction("fresh"), 30);
    EXPECT_EQ(Extension_FindFunction("shared"), -1) << "nothing of the freed packages is left";
}

// A file list whose places all name one file record of many functions:
// the copies would grow as the product of the two lists, and the budget
// refuses them before they take the memory.
TEST_F(ExtensionLoad, SharedRecordsRunOutTheBudget) {
    std::vector<databuild::ExtensionFunctionDescription> functions;
    // Taking ids modulo 7 keeps the highest at 6, so the size of the id tables cannot be what
    // makes the later read fail.
    for (int32_t i = 0; i < 2000; ++i) functions.push_back(Function("shared_function_name", i % 7));
    auto big = Package("p", "Big", {File("big.dll", "", "", functions)});
    // The small files give the list 2000 further places, each with an offset that can be
    // redirected below.
    for (int32_t i = 0; i < 2000; ++i) big.files.push_back(File("x"));
    std::vector<uint8_t> bytes = Built({big});
    ASSERT_EQ(Read(bytes), "") << "the honest file reads";
    uint32_t size = 0;
    const uint32_t start = ChunkStart(bytes, &size);
    const uint32_t list = Word(bytes, Word(bytes, start + 4) + 16);
    const uint32_t bigFile = Word(bytes, list + 4);
    // Place 0 already names the big file, and now the other 2000 do too: 2001 places with 2000
    // functions each would make 4,002,000 copies from a file that has not grown by a byte.
    for (uint32_t i = 1; i <= 2000; ++i) SetWord(bytes, list + 4 + 4 * i, bigFile);
    const std::string error = Read(bytes);
    EXPECT_NE(error.find("load budget"), std::string::npos) << error;
    // The first read had left one package; the refused one must not leave that package or a partly
    // filled one.
    EXPECT_EQ(Extension_PackageCount(), 0);
}

}  // namespace
}  // namespace extension_load_test
