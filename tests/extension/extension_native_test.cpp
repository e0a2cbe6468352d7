// The native side of extensions without the runner: library files found in
// the program folder only (never the save area, never outside), the name
// patterns, the failure line with its diagnostic kept per path, live
// wallpaper's refusal, and the symbol forms and definition checks on a fake
// symbol table of the platform's loader.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dl/dl_calls.h"
#include "platform/dl/posix/posix_dl.h"
#include "runner/data/save_paths.h"
#include "runner/extension/extension_native.h"
#include "runner/gamedata/command_line_options.h"
#include "runner/vm/console.h"
#include "tests/support/temp_path.h"

namespace extension_native_test {

std::string g_log;
void Capture(const char* text) { g_log += text; }

// Both paths end in a slash, so file names are appended directly. They are globals because the
// path source lambdas capture nothing and return pointers into these strings.
std::string g_program;
std::string g_save;

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    // Opening the stream truncates an existing file, so a second write replaces the first. The
    // temporary closes at the end of the statement, which puts the bytes in place before a load
    // follows.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A Windows library header of the machine type, 512 bytes long.
std::vector<uint8_t> PeFile(uint16_t machine) {
    // Only the fields a header check needs are filled in. The file starts with "MZ", the byte at
    // 60 gives the offset of the "PE" signature, 128, and the machine type follows the signature's
    // four bytes, low byte first. For 0x14C that means 0x4C at 132 and 0x01 at 133. The zero fill
    // supplies the rest of the offset and of the signature.
    std::vector<uint8_t> bytes(512, 0);
    bytes[0] = 'M';
    bytes[1] = 'Z';
    bytes[60] = 128;
    bytes[128] = 'P';
    bytes[129] = 'E';
    bytes[132] = uint8_t(machine);
    bytes[133] = uint8_t(machine >> 8);
    return bytes;
}

// A program folder holding the test library as "libextest.so" and a save
// area, both fresh for each test; the real loader installed.
class NativeLoad : public ::testing::Test {
protected:
    // Removing the folders first keeps files of an aborted run out of the test. The path sources
    // and the loader must be in place before the first DLL_Load, and the console hook is put in
    // last, right after the log is cleared.
    void SetUp() override {
        g_program = Test_TempPath("native_program/");
        g_save = Test_TempPath("native_save/");
        std::filesystem::remove_all(g_program);
        std::filesystem::remove_all(g_save);
        std::filesystem::create_directories(g_program);
        std::filesystem::create_directories(g_save);
        std::filesystem::copy_file(EXTEST_LIBRARY, g_program + "libextest.so");
        SavePathSources sources;
        sources.workingFolder = [] { return g_program.c_str(); };
        sources.saveArea = [] { return g_save.c_str(); };
        LoadSave_SetPathSources(sources);
        SavePath_ClearBundleFolder();
        PlatformDl_Install(&PosixDl_Calls());
        g_log.clear();
        previous_ = Console_SetStdoutSink(Capture);
    }
    // The libraries are freed while the loader is still installed, since closing them goes through
    // it. The path sources go back to their defaults before the folders are deleted.
    void TearDown() override {
        Console_SetStdoutSink(previous_);
        g_CommandLineOptions.wallpaper = false;
        DLL_FreeAll();
        PlatformDl_Install(nullptr);
        LoadSave_SetPathSources(SavePathSources{});
        SavePath_ClearBundleFolder();
        std::filesystem::remove_all(g_program);
        std::filesystem::remove_all(g_save);
    }

    ConsoleTextHook previous_ = nullptr;
};

TEST_F(NativeLoad, ADllNameLoadsTheSharedObjectOfItsStemAndIsReused) {
    char path[1024];
    // No file has this very name; the load finds "libextest.so" from the stem. Asking for either
    // name afterwards must give the same module pointer.
    void* module = DLL_Load("extest.dll", path, sizeof path);
    ASSERT_NE(module, nullptr) << g_log;
    EXPECT_EQ(std::string(path), "extest.dll") << "the out path is the name's own resolution";
    EXPECT_EQ(DLL_Load("extest.dll", path, sizeof path), module);
    EXPECT_EQ(DLL_Load("libextest.so", path, sizeof path), module);
    EXPECT_EQ(std::string(path), g_program + "libextest.so");
    EXPECT_EQ(g_log, "");

    // A truncated out path stays terminated.
    char small[8];
    // Eight bytes hold seven characters and the terminator, and the load itself succeeds although
    // its path did not fit.
    EXPECT_EQ(DLL_Load("libextest.so", small, sizeof small), module);
    EXPECT_EQ(std::string(small), g_program.substr(0, 7));
}

TEST_F(NativeLoad, AMissingFilePrintsTheFailureLineWithItsDiagnostic) {
    char path[1024];
    EXPECT_EQ(DLL_Load("absent/nothing.dll", path, sizeof path), nullptr);
    // The line names the full path inside the program folder, not the name that was asked for. The
    // rfind from position 0 is a starts-with check, so nothing may be printed before it.
    const std::string expected = "LoadLibraryW(\"" + g_program + "absent/nothing.dll\") failed with error code 0 (\"";
    EXPECT_EQ(g_log.rfind(expected, 0), 0u) << g_log;
    EXPECT_NE(g_log.find("\"). File doesn't exist.\n"), std::string::npos) << g_log;
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), '\n'), 1) << "the loader's message is one line";
}

// The diagnostic of a path is read once: the same path failing again prints
// the first text although the file changed; another path is read anew.
TEST_F(NativeLoad, TheDiagnosticOfAPathIsKeptAndAnX86FileNamesBothMachines) {
    const std::string x86 = g_program + "libx86.so";
    WriteBytes(x86, PeFile(0x14C));
    // The machine types appear in decimal: 332 is 0x14C and 34404 is 0x8664.
    const char* mismatch = "Machine type mismatch - DLL is type 332 (x86/I386), game is type 34404 (x64/AMD64).\n";
    char path[1024];
    EXPECT_EQ(DLL_Load("libx86.so", path, sizeof path), nullptr);
    EXPECT_NE(g_log.find(std::string("). ") + mismatch), std::string::npos) << g_log;

    g_log.clear();
    // The file now carries the game's own machine type, so a fresh reading would find no mismatch.
    // Seeing the old text again shows that it came from the kept diagnostic.
    WriteBytes(x86, PeFile(0x8664));
    EXPECT_EQ(DLL_Load("libx86.so", path, sizeof path), nullptr);
    EXPECT_NE(g_log.find(mismatch), std::string::npos) << "not read again: " << g_log;

    g_log.clear();
    WriteBytes(g_program + "libmac.so", {0xCF, 0xFA, 0xED, 0xFE, 7, 0, 0, 1, 3, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                         0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                         0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(DLL_Load("libmac.so", path, sizeof path), nullptr);
    EXPECT_NE(g_log.find("got 0xfacf). Looks like a Mac binary (DyLib).\n"), std::string::npos) << g_log;
}

// An ELF file the loader refuses: its message says why, and no Windows
// header check follows it.
TEST_F(NativeLoad, ATruncatedElfFilePrintsOnlyTheLoadersMessage) {
    std::ifstream in(EXTEST_LIBRARY, std::ios::binary);
    // The first 200 bytes keep the start of a real library, so the file is still recognised as ELF
    // but is too short to load.
    std::vector<uint8_t> head(200);
    in.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
    WriteBytes(g_program + "libcut.so", head);
    char path[1024];
    EXPECT_EQ(DLL_Load("libcut.so", path, sizeof path), nullptr);
    ASSERT_FALSE(g_log.empty());
    // The log has to end where the loader's quoted message ends. A Windows header diagnostic would
    // be added after this point, as in the tests above.
    EXPECT_EQ(g_log.substr(g_log.size() - 3), "\")\n") << g_log;
    EXPECT_NE(g_log.find("libcut.so"), std::string::npos);
    EXPECT_EQ(g_log.find("DLL"), std::string::npos) << g_log;
}

// The save area is the game's to write: a library there is never code to
// run. Names out of the program folder are refused before any load.
TEST_F(NativeLoad, NeitherTheSaveAreaNorPathsOutOfTheProgramFolderAreLoaded) {
    // The save area gets the library under both the plain name and the shared object pattern, so a
    // lookup there would succeed whichever form it tried.
    std::filesystem::copy_file(EXTEST_LIBRARY, g_save + "libsaved.so");
    std::filesystem::copy_file(EXTEST_LIBRARY, g_save + "saved.dll");
    char path[1024];
    EXPECT_EQ(DLL_Load("saved.dll", path, sizeof path), nullptr);
    EXPECT_EQ(std::string(path), "saved.dll") << "looked up by the bare name, not in the save area";
    EXPECT_NE(g_log.find("failed with error code 0"), std::string::npos);

    // The save path ends in a slash, so parent_path drops the slash and filename then gives the
    // folder's own name. The other two names are the save area's path used directly and one that
    // steps out only after entering a folder.
    const std::string outside = "../" + std::filesystem::path(g_save).parent_path().filename().string() + "/libsaved.so";
    for (const std::string& name : {outside, g_save + "libsaved.so", std::string("a/../../libsaved.so")}) {
        EXPECT_EQ(DLL_ResolvePath(name.c_str()), "") << name;
        EXPECT_EQ(DLL_Load(name.c_str(), path, sizeof path), nullptr) << name;
        // A refused name leaves an empty out path, unlike a missing file, whose path is still
        // filled in.
        EXPECT_EQ(std::string(path), "") << name;
    }
    EXPECT_EQ(DLL_ResolvePath("a/..b/c.so"), g_program + "a/..b/c.so") << "only a whole \"..\" part steps out";
}

TEST_F(NativeLoad, LiveWallpaperLoadsNoLibrary) {
    g_CommandLineOptions.wallpaper = true;
    char path[1024];
    EXPECT_EQ(DLL_Load("extest.dll", path, sizeof path), nullptr);
    EXPECT_EQ(g_log, "Unable to load DLL extest.dll in Live Wallpaper\n");
}

TEST_F(NativeLoad, FreeingALibraryEndsTheCallsOfItsFunctions) {
    // Two kinds of 0, the code for a number.
    const int32_t kinds[2] = {0, 0};
    const int32_t add = DLL_DefineByName("extest.dll", "ext_add", 0, 2, kinds, false);
    ASSERT_GE(add, 0) << g_log;
    // The result kind differs here, 1 instead of 0, and still the first index comes back, so an
    // existing definition is not changed by defining it again.
    EXPECT_EQ(DLL_DefineByName("extest.dll", "ext_add", 1, 2, kinds, false), add) << "same path and name: reused";
    ASSERT_NE(DLL_GetFunction(add)->module, nullptr);
    DLL_Free("extest.dll");
    // The entry stays in the table with a null module. Indexes held by game code therefore remain
    // valid to look up, and a caller has to check the module before using the function.
    EXPECT_EQ(DLL_GetFunction(add)->module, nullptr);
    // Both ends of the range: -1 lies just before the first index and the count just past the last
    // one.
    EXPECT_EQ(DLL_GetFunction(-1), nullptr);
    EXPECT_EQ(DLL_GetFunction(DLL_FunctionCount()), nullptr);
}

// The pre-graphics list: only files of the program folder count, and the
// function must be there.
TEST_F(NativeLoad, ThePreGraphicsCallPrintsWhyItCallsNothing) {
    std::filesystem::copy_file(EXTEST_LIBRARY, g_save + "libsaved.so");
    // The second file does exist, but only in the save area, so the whole list counts as failed
    // and is printed as it was given.
    Extension_CallFileFunction("absent.so|libsaved.so", "PreGraphicsInitialisation", "x");
    EXPECT_EQ(g_log, "Failed to initialized extension, tried files: absent.so|libsaved.so.\n");
    g_log.clear();
    // Here a file is found and the function is not, so the message changes: it names the full
    // path, and [1] stands for the single string argument.
    Extension_CallFileFunction("absent.so|libextest.so", "NotThere", "x");
    EXPECT_EQ(g_log, "Could not find function \"NotThere\" in \"" + g_program +
                         "libextest.so\" with argument types [1].\n");
}

// A fake symbol table: one library whose exports a test names.
std::vector<std::string> g_exports;
// Its address serves as the module and as each symbol found. The tests only define functions and
// do not call them, so a pointer that is not code is enough.
int g_marker = 0;
const DlCalls kFakeCalls{
    .open = [](const char*) -> void* { return &g_marker; },
    .symbol = [](void*, const char* name) -> void* {
        // Names are compared whole, so a decorated or mangled export is found only when the code
        // under test asks for exactly that spelling.
        for (const std::string& exported : g_exports) {
            if (exported == name) return &g_marker;
        }
        return nullptr;
    },
    .close = [](void*) {},
    .lastError = []() { return ""; },
};

class FakeSymbols : public ::testing::Test {
protected:
    void SetUp() override {
        PlatformDl_Install(&kFakeCalls);
        g_log.clear();
        previous_ = Console_SetStdoutSink(Capture);
    }
    // The order matters as in the fixture above: the library table is emptied while the fake
    // loader can still answer. Clearing the exports keeps one test's symbols out of the next.
    void TearDown() override {
        Console_SetStdoutSink(previous_);
        DLL_FreeAll();
        PlatformDl_Install(nullptr);
        g_exports.clear();
    }
    ConsoleTextHook previous_ = nullptr;
};

TEST_F(FakeSymbols, TheThreeSymbolFormsGiveTheirCallKinds) {
    struct Case {
        const char* exported;
        const char* name;
        std::vector<int32_t> kinds;
        int32_t callKind;
    };
    // The number after "@" is the size of the arguments in bytes, 8 for a real and 4 for a string.
    // Two reals give 16, a real and a string give 12, and no arguments give 0. The last case is
    // the mangled name of a function with the value signature; its five string kinds would be
    // refused in a plain call.
    const Case cases[] = {
        {"f", "f", {0, 0}, DLL_CALL_PLAIN},
        {"_f@16", "f", {0, 0}, DLL_CALL_DECORATED},
        {"_g@12", "g", {0, 1}, DLL_CALL_DECORATED},
        {"_h@0", "h", {}, DLL_CALL_DECORATED},
        {"_Z4funcR6RValueP9CInstanceS2_iPS_", "func", {1, 1, 1, 1, 1}, DLL_CALL_VALUE},
    };
    for (const Case& c : cases) {
        // Just one spelling is exported at a time, so the call kind found can come only from that
        // form.
        g_exports = {c.exported};
        // The exported spelling also serves as the library's path. The two cases named "f" thus
        // have different paths and are not taken for one definition.
        const int32_t index = DLL_Define(&g_marker, c.exported, c.name, 0, int32_t(c.kinds.size()), c.kinds.data(),
                                         false);
        ASSERT_GE(index, 0) << c.exported << g_log;
        EXPECT_EQ(DLL_GetFunction(index)->callKind, c.callKind) << c.exported;
    }
    EXPECT_EQ(g_log, "") << "a value-signature function may take strings among more than four arguments";
}

TEST_F(FakeSymbols, DefinitionsOutsideTheCallShapesAndMissingNamesAreRefused) {
    // "wide" is exported in the plain form and in the value form, so the refusal of seventeen
    // arguments is not caused by a missing symbol.
    g_exports = {"wide", "mixed", "_Z5widevR6RValueP9CInstanceS2_iPS_"};
    std::vector<int32_t> seventeen(17, 0);
    EXPECT_EQ(DLL_Define(&g_marker, "lib", "wide", 0, 17, seventeen.data(), false), -1);
    EXPECT_EQ(g_log, "ERROR :: Extension function wide has too many parameters (limit 16) - has 17\n");

    g_log.clear();
    // One string in third place among five arguments is enough for the refusal; all five would
    // have to be numbers.
    const int32_t mixed[5] = {0, 0, 1, 0, 0};
    EXPECT_EQ(DLL_Define(&g_marker, "lib", "mixed", 0, 5, mixed, false), -1);
    EXPECT_EQ(g_log, "ERROR :: Extension function mixed has more than 4 parameters and they are not all numbers\n");

    g_log.clear();
    const int32_t two[2] = {0, 1};
    EXPECT_EQ(DLL_Define(&g_marker, "lib.so", "absent", 0, 2, two, false), -1);
    EXPECT_EQ(g_log, "Could not find function \"absent\" in \"lib.so\" with argument types [0, 1].\n");

    g_log.clear();
    // Three refusals that print nothing: a missing name without kinds, a null module and a
    // negative argument count.
    EXPECT_EQ(DLL_Define(&g_marker, "lib.so", "absent", 0, 0, nullptr, false), -1);
    EXPECT_EQ(DLL_Define(nullptr, "lib.so", "wide", 0, 0, nullptr, false), -1);
    EXPECT_EQ(DLL_Define(&g_marker, "lib.so", "wide", 0, -1, nullptr, false), -1);
    EXPECT_EQ(g_log, "") << "without kinds a missing name is quiet";
    // No refused definition may leave an entry behind. The check counts the whole table, so it
    // also relies on earlier tests having emptied it.
    EXPECT_EQ(DLL_FunctionCount(), 0);
}

}  // namespace extension_native_test
