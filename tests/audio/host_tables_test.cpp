// The layer's host tables: setters, defaults, the last-error text and the log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "runner/audio/zqal_host.h"
#include "runner/core/hook_listing.h"
#include "tests/audio/audio_test_support.h"
#include "tests/support/temp_path.h"

namespace host_tables_tests {

namespace {

// The tests install tables of function pointers into one shared set and read them back through the
// accessors. SetUp empties that set and TearDown installs the defaults again, so each test begins
// with empty slots and leaves working tables behind. The small functions here either fill slots
// with recognisable addresses or, like Capture, record what reaches them. The file callbacks
// further down report through the request pointer that open hands back to them.
void NoLog(int32_t, const char*) {}
void* NoCreate() { return nullptr; }
void NoMutex(void*) {}

// Global because the log callback is a plain function pointer with no user data. A test that reads
// it must clear it first.
std::vector<std::pair<int32_t, std::string>> g_logged;
void Capture(int32_t level, const char* text) { g_logged.emplace_back(level, text); }

class HostTables : public ::testing::Test {
protected:
    void SetUp() override { ZQAL_ClearHostTables(); }
    void TearDown() override { InstallDefaultHostTables(); }
};

TEST_F(HostTables, NullInstallsTheDefaultsAndEmptySlotsArePending) {
    HookListing before;
    ZQAL_ListPendingHostFuncs(before);
    // The total covers the slots of all five tables, so adding or removing a slot changes this
    // number.
    EXPECT_EQ(before.Pending().size(), 17u);
    EXPECT_EQ(before.Pending().front(), "ZQALAllocatorFuncs.allocate");

    EXPECT_EQ(ZQAL_SetAllocator(nullptr), 0);
    EXPECT_EQ(ZQAL_SetFileSystem(nullptr), 0);
    EXPECT_EQ(ZQAL_SetLogger(nullptr), 0);
    EXPECT_EQ(ZQAL_SetMutexFunctions(nullptr), 0);
    EXPECT_EQ(ZQAL_SetThreadFunctions(nullptr), 0);
    EXPECT_EQ(ZQAL_Allocator().allocate, ZQAL_DefaultAllocator().allocate);
    EXPECT_EQ(ZQAL_FileSystem().tell, ZQAL_DefaultFileSystem().tell);
    EXPECT_EQ(ZQAL_Logger().log, ZQAL_DefaultLogger().log);
    EXPECT_EQ(ZQAL_MutexFunctions().unlock, ZQAL_DefaultMutexFunctions().unlock);
    EXPECT_EQ(ZQAL_ThreadFunctions().shouldStop, ZQAL_DefaultThreadFunctions().shouldStop);

    HookListing after;
    ZQAL_ListPendingHostFuncs(after);
    EXPECT_TRUE(after.Pending().empty());
}

TEST_F(HostTables, ATableWithAnEmptySlotIsRefusedAndTheInstalledOneStays) {
    InstallDefaultHostTables();
    // A complete table with one slot emptied, so only that slot can be the cause of the refusal.
    ZQALAllocatorFuncs allocator = ZQAL_DefaultAllocator();
    allocator.free = nullptr;
    ZQALFileSystemFuncs files = ZQAL_DefaultFileSystem();
    files.seek = nullptr;
    const ZQALLoggerFuncs logger{};
    const ZQALMutexFuncs mutex = {NoCreate, NoMutex, NoMutex, nullptr};
    ZQALThreadFuncs threads = ZQAL_DefaultThreadFunctions();
    threads.join = nullptr;
    // The setters take different table types, so each call is wrapped to fit one loop. The lambdas
    // capture by reference, which works because the tables outlive the cases.
    struct Case {
        std::function<int32_t()> set;
        const char* text;
    };
    const Case cases[] = {
        {[&] { return ZQAL_SetAllocator(&allocator); }, "Required allocator function was not supplied\n"},
        {[&] { return ZQAL_SetFileSystem(&files); }, "Required filesystem function was not supplied\n"},
        {[&] { return ZQAL_SetLogger(&logger); }, "Required logging function was not supplied\n"},
        {[&] { return ZQAL_SetMutexFunctions(&mutex); }, "Required mutex function was not supplied\n"},
        {[&] { return ZQAL_SetThreadFunctions(&threads); }, "Required thread function was not supplied\n"},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(test.set(), 3) << test.text;
        EXPECT_STREQ(ZQAL_GetLastError(), test.text);
    }
    // Each slot read here differs between the refused table and the defaults, so even a partial
    // copy would show. For the mutex table create is compared, since NoCreate would have replaced
    // the default.
    EXPECT_EQ(ZQAL_Allocator().free, ZQAL_DefaultAllocator().free);
    EXPECT_EQ(ZQAL_FileSystem().seek, ZQAL_DefaultFileSystem().seek);
    EXPECT_EQ(ZQAL_Logger().log, ZQAL_DefaultLogger().log);
    EXPECT_EQ(ZQAL_MutexFunctions().create, ZQAL_DefaultMutexFunctions().create);
    EXPECT_EQ(ZQAL_ThreadFunctions().join, ZQAL_DefaultThreadFunctions().join);

    // Refused before anything was installed: the slots stay empty.
    ZQAL_ClearHostTables();
    EXPECT_EQ(ZQAL_SetMutexFunctions(&mutex), 3);
    // create is the first slot and was filled with NoCreate. A setter that copied slot by slot
    // until it met the empty one would leave it here.
    EXPECT_EQ(ZQAL_MutexFunctions().create, nullptr);

    // A complete table is copied; the caller's copy need not live on.
    {
        const ZQALLoggerFuncs mine = {NoLog};
        EXPECT_EQ(ZQAL_SetLogger(&mine), 0);
    }
    EXPECT_EQ(ZQAL_Logger().log, &NoLog);
}

TEST_F(HostTables, LastErrorAndLogAreCutAt1024Bytes) {
    const std::string longText(3000, 'x');
    // The text would be 3,001 characters, so the cut drops the closing mark as well. The call
    // returns the code it was given, which lets a caller set the error and return it in one
    // statement.
    EXPECT_EQ(ZQAL_SetLastError(7, "%s!", longText.c_str()), 7);
    // 1,023 characters plus the terminating null fill the 1,024 bytes.
    EXPECT_EQ(std::strlen(ZQAL_GetLastError()), 1023u);

    g_logged.clear();
    // No logger is installed at this point because SetUp emptied the slots, so the message has to
    // be dropped without a call through a null pointer.
    ZQAL_Log(4, "before any logger %d", 1);
    EXPECT_TRUE(g_logged.empty());
    const ZQALLoggerFuncs capture = {Capture};
    ZQAL_SetLogger(&capture);
    ZQAL_Log(5, "%s", longText.c_str());
    ZQAL_Log(2, "Error: %s\n", "bad");
    // Two and not three: the earlier message is not kept and delivered once a logger arrives. The
    // assert also guards the indexing below.
    ASSERT_EQ(g_logged.size(), 2u);
    EXPECT_EQ(g_logged[0].first, 5);
    EXPECT_EQ(g_logged[0].second.size(), 1023u);
    EXPECT_EQ(g_logged[1], std::make_pair(2, std::string("Error: bad\n")));
}

TEST_F(HostTables, DefaultAllocationsAreZeroedAndAlignedAsAsked) {
    const ZQALAllocatorFuncs& allocator = ZQAL_DefaultAllocator();
    // 100 is a multiple of none of these alignments, so the caller need not round the size up.
    for (size_t alignment : {size_t(8), size_t(16), size_t(64), size_t(256)}) {
        auto* block = static_cast<uint8_t*>(allocator.allocateAligned(alignment, 100));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u) << alignment;
        EXPECT_EQ(std::count(block, block + 100, 0), 100);
        // The same free takes blocks from allocateAligned and from allocate, so a caller need not
        // remember which one made a block.
        allocator.free(block);
    }
    auto* plain = static_cast<uint8_t*>(allocator.allocate(64));
    EXPECT_EQ(std::count(plain, plain + 64, 0), 64);
    allocator.free(plain);
}

struct OpenOutcome {
    void* file = nullptr;
    bool failed = false;
};

// 11 here and 12 in Failed are arbitrary but distinct, so the value open returns tells which
// callback ran.
int32_t Opened(void* file, void* request) {
    static_cast<OpenOutcome*>(request)->file = file;
    return 11;
}

int32_t Failed(void* request) {
    static_cast<OpenOutcome*>(request)->failed = true;
    return 12;
}

TEST_F(HostTables, DefaultFileTableCompletesBeforeOpenReturns) {
    const ZQALFileSystemFuncs& files = ZQAL_DefaultFileSystem();
    const std::string path = Test_TempPath("zqal_default_file.bin");
    {
        FILE* out = std::fopen(path.c_str(), "wb");
        std::fputs("0123456789", out);
        std::fclose(out);
    }
    OpenOutcome opened;
    // The request points at a local variable, and its result is read straight after the call,
    // which holds only because the callback runs inside open.
    EXPECT_EQ(files.open(path.c_str(), &opened, Opened, Failed), 11);
    ASSERT_NE(opened.file, nullptr);
    EXPECT_EQ(files.seek(opened.file, 4, SEEK_SET), 0);
    char bytes[3] = {};
    // Element size comes before count, as in fread, and the result counts elements. Reading three
    // bytes from offset 4 gives 456 and leaves the position at 7.
    EXPECT_EQ(files.read(bytes, 1, 3, opened.file), 3u);
    EXPECT_EQ(std::string(bytes, 3), "456");
    EXPECT_EQ(files.tell(opened.file), 7);
    EXPECT_EQ(files.close(opened.file), 0);
    // Removing the file also sets up the failure case, which opens the same path again.
    std::filesystem::remove(path);

    OpenOutcome missing;
    EXPECT_EQ(files.open(path.c_str(), &missing, Opened, Failed), 12);
    EXPECT_TRUE(missing.failed);
    EXPECT_EQ(missing.file, nullptr);
}

}  // namespace

}  // namespace host_tables_tests
