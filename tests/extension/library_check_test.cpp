// What the runner says about a library the loader refused: small byte
// fixtures of broken Windows libraries, Linux and Mac binaries, a library for
// another machine, and paths to nothing, to a folder or to an empty file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "runner/extension/library_check.h"
#include "tests/support/temp_path.h"

namespace library_check_test {
namespace {

// Checks the diagnostic text for library files that cannot be loaded, mostly without touching the
// disk. The helpers build small byte images, and Inspect passes them to DLL_InspectBytes through a
// reader that refuses ranges outside the image. An empty text means that no fault was found. The
// last test goes through DLL_Inspect with real paths.
std::string Inspect(const std::vector<uint8_t>& bytes) {
    return DLL_InspectBytes(bytes.size(), [&](uint64_t offset, size_t length, uint8_t* out) {
        // The offset is tested first so that the subtraction cannot wrap. With 256 bytes, a read
        // of 24 at offset 240 is refused because only 16 are left.
        if (offset > bytes.size() || length > bytes.size() - offset) return false;
        std::memcpy(out, bytes.data() + offset, length);
        return true;
    });
}

// Writes the low byte first, as PE files store numbers: 0x5A4D becomes 4D 5A, the letters "MZ".
// The vector is not grown, so both bytes must already lie inside it.
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// A PE file of 256 bytes: "MZ", the PE offset 128, "PE\0\0" and the machine.
std::vector<uint8_t> Pe(uint16_t machine) {
    std::vector<uint8_t> b(256, 0);
    Put16(b, 0, 0x5A4D);
    Put32(b, 60, 128);
    Put32(b, 128, 0x00004550);
    Put16(b, 132, machine);
    return b;
}

// The head must not be longer than size. The default of 128 bytes gets past the "too small" answer
// that 64 bytes receive, so the signature is what gets judged.
std::vector<uint8_t> Starting(std::initializer_list<uint8_t> head, size_t size = 128) {
    std::vector<uint8_t> b(size, 0);
    std::copy(head.begin(), head.end(), b.begin());
    return b;
}

TEST(DllInspect, EachFaultGivesItsDiagnostic) {
    std::vector<uint8_t> farOffset = Pe(0x8664);
    // Leaves 16 bytes between the offset and the end, too few for a PE header.
    Put32(farOffset, 60, 240);
    std::vector<uint8_t> badPe = Pe(0x8664);
    Put32(badPe, 128, 0x12345678);
    std::vector<uint8_t> hugeOffset = Pe(0x8664);
    // Close to the 32-bit limit: adding 24 in 32 bits would wrap round to 8 and look as if it lay
    // inside the file.
    Put32(hugeOffset, 60, 0xFFFFFFF0u);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* text;
    };
    // Each image is sound up to the check it is meant for, since the first fault found decides the
    // text. Signatures are read low byte first, so 12 34 is reported as 0x3412. Machine types are
    // printed in decimal: 0x8664 is 34404.
    const Case cases[] = {
        {"empty", {}, "The file is empty."},
        {"64 bytes", std::vector<uint8_t>(64, 0x4D), "The file is too small to be a valid DLL."},
        {"no MZ", Starting({0x12, 0x34}), "The file is not a valid DLL (expected a 0x5a4d signature, got 0x3412)."},
        {"ELF", Starting({0x7F, 'E', 'L', 'F'}),
         "The file is not a valid DLL (expected a 0x5a4d signature, got 0x457f). Looks like a Mac/Linux binary (ELF)."},
        {"Mach-O 32", Starting({0xCE, 0xFA, 0xED, 0xFE}),
         "The file is not a valid DLL (expected a 0x5a4d signature, got 0xface). Looks like a Mac binary (DyLib)."},
        {"Mach-O 64", Starting({0xCF, 0xFA, 0xED, 0xFE}),
         "The file is not a valid DLL (expected a 0x5a4d signature, got 0xfacf). Looks like a Mac binary (DyLib)."},
        {"universal", Starting({0xCA, 0xFE, 0xBA, 0xBE}),
         "The file is not a valid DLL (expected a 0x5a4d signature, got 0xfeca). Looks like a Mac binary (DyLib)."},
        {"PE header past the end", farOffset,
         "The file is not a valid DLL (file size of 256B is too small to fit a PE header at reported offset 240)."},
        {"PE offset near 4 GiB", hugeOffset,
         "The file is not a valid DLL (file size of 256B is too small to fit a PE header at reported offset "
         "4294967280)."},
        {"bad PE signature", badPe,
         "The file is not a valid DLL (expected PE header at offset 128 to start with 0x00004550, got 0x12345678)."},
        {"x64", Pe(0x8664), ""},
        {"x86", Pe(332), "Machine type mismatch - DLL is type 332 (x86/I386), game is type 34404 (x64/AMD64)."},
        {"ARM64", Pe(0xAA64), "Machine type mismatch - DLL is type 43620 (ARM64), game is type 34404 (x64/AMD64)."},
        {"ARM", Pe(0x1C0), "Possible machine type mismatch - DLL is type 448 (ARM), game is type 34404 (x64/AMD64)."},
        {"unknown", Pe(0x4242),
         "Possible machine type mismatch - DLL is type 16962 (Unknown), game is type 34404 (x64/AMD64)."},
    };
    for (const Case& c : cases) EXPECT_EQ(Inspect(c.bytes), c.text) << c.what;
}

// 0x14C is the same number as the 332 used for x86 elsewhere; 0 shows the fallback name.
TEST(DllInspect, MachineNames) {
    EXPECT_STREQ(PE_MachineName(0x1), "TARGET_HOST");
    EXPECT_STREQ(PE_MachineName(0x14C), "x86/I386");
    EXPECT_STREQ(PE_MachineName(0x200), "IA64");
    EXPECT_STREQ(PE_MachineName(0xC0EE), "CEE");
    EXPECT_STREQ(PE_MachineName(0), "Unknown");
}

TEST(DllInspect, FilesOnDiskMissingFoldersAndReadable) {
    const std::string missing = Test_TempPath("nothing.dll");
    EXPECT_EQ(DLL_Inspect(missing.c_str()), "File doesn't exist.");
    EXPECT_EQ(DLL_Inspect(::testing::TempDir().c_str()), "Path points to a directory, not a file.");
    const std::string x86 = Test_TempPath("x86.dll");
    const std::vector<uint8_t> bytes = Pe(332);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before DLL_Inspect reads it.
    std::ofstream(x86, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // The same text as the in-memory x86 case gives, so a readable file gets the same checks as a
    // byte image.
    EXPECT_EQ(DLL_Inspect(x86.c_str()),
              "Machine type mismatch - DLL is type 332 (x86/I386), game is type 34404 (x64/AMD64).");
    std::remove(x86.c_str());
}

}  // namespace
}  // namespace library_check_test
