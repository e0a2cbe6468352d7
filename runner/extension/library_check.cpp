// Looks at a library file the loader refused and says why, from its headers.
#include "runner/extension/library_check.h"

#include <sys/stat.h>

#include <cstdio>
#include <memory>

#include "runner/gamedata/game_data_file.h"

namespace {

// Explains in one sentence why a file cannot be used as a Windows library, by reading its headers
// step by step. DLL_Inspect deals with paths that cannot be opened, then hands the size and a read
// callback to DLL_InspectBytes. That checks the size, the "MZ" signature, the PE header and the
// machine type in this order and returns at the first mismatch. An empty result means that none of
// these checks found a reason.
struct MachineName {
    uint16_t machine;
    const char* name;
};
const MachineName kMachines[] = {
    {0x1, "TARGET_HOST"}, {0x14C, "x86/I386"}, {0x162, "R3000"},      {0x166, "R4000"},
    {0x168, "R10000"},    {0x169, "WCEMIPSV2"}, {0x184, "ALPHA"},      {0x1A2, "SH3"},
    {0x1A3, "SH3DSP"},    {0x1A4, "SH3E"},      {0x1A6, "SH4"},        {0x1A8, "SH5"},
    {0x1C0, "ARM"},       {0x1C2, "THUMB"},     {0x1C4, "ARMNT"},      {0x1D3, "AM33"},
    {0x1F0, "POWERPC"},   {0x1F1, "POWERPCFP"}, {0x200, "IA64"},       {0x266, "MIPS16"},
    {0x284, "ALPHA64"},   {0x366, "MIPSFPU"},   {0x466, "MIPSFPU16"},  {0x520, "TRICORE"},
    {0xCEF, "CEF"},       {0xEBC, "EBC"},       {0x8664, "x64/AMD64"}, {0x9041, "M32R"},
    {0xAA64, "ARM64"},    {0xC0EE, "CEE"},
};

// The low byte comes first, so the bytes 4D 5A ("MZ") give 0x5A4D.
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// The hint after a signature that is not "MZ": what the first four bytes
// look like.
const char* SignatureHint(uint16_t first, bool haveSecond, uint16_t second) {
    if (!haveSecond) return "";
    // The constants are byte pairs as Le16 reads them: an ELF file starts 7F 45 4C 46, which gives
    // 0x457F and 0x464C.
    if (first == 0x457F && second == 0x464C) return " Looks like a Mac/Linux binary (ELF).";
    if (((first == 0xFACE || first == 0xFACF) && second == 0xFEED) || (first == 0xFECA && second == 0xBEBA)) {
        return " Looks like a Mac binary (DyLib).";
    }
    return "";
}

// The values are x86, IA64, x64 and ARM64 in decimal. They only decide how firmly a mismatch is
// worded, not whether it is one.
bool KnownMachine(uint16_t machine) { return machine == 332 || machine == 512 || machine == 34404 || machine == 43620; }

}  // namespace

const char* PE_MachineName(uint16_t machine) {
    for (const MachineName& entry : kMachines) {
        if (entry.machine == machine) return entry.name;
    }
    return "Unknown";
}

std::string DLL_InspectBytes(uint64_t size, const InspectRead& read) {
    char text[256];
    if (size == 0) return "The file is empty.";
    // The PE offset fills bytes 60 to 63, so a usable file must go on past byte 64.
    if (size <= 64) return "The file is too small to be a valid DLL.";
    uint8_t head[4] = {};
    if (!read(0, 2, head)) return "Couldn't check the PE signature for the file.";
    const uint16_t signature = Le16(head);
    if (signature != 0x5A4D) {
        // This read may fail without changing the verdict; it only decides whether a hint is
        // added. head starts zeroed, so its second half is defined either way.
        const bool haveSecond = read(2, 2, head + 2);
        std::snprintf(text, sizeof text, "The file is not a valid DLL (expected a 0x5a4d signature, got 0x%04x).",
                      unsigned(signature));
        return text + std::string(SignatureHint(signature, haveSecond, Le16(head + 2)));
    }
    uint8_t word[4] = {};
    if (!read(60, 4, word)) return "Couldn't read the PE offset from the file.";
    const uint32_t offset = ReadLE32(word);
    uint8_t pe[6] = {};
    // The sum is done in 64 bits because the offset comes from the file and could wrap in 32. In a
    // 200-byte file offset 181 passes, while 182 gives 200 and is refused.
    if (uint64_t(offset) + 18 >= size || !read(offset, 4, pe)) {
        std::snprintf(text, sizeof text,
                      "The file is not a valid DLL (file size of %lluB is too small to fit a PE header at reported "
                      "offset %u).",
                      static_cast<unsigned long long>(size), offset);
        return text;
    }
    if (ReadLE32(pe) != 0x00004550) {
        std::snprintf(text, sizeof text,
                      "The file is not a valid DLL (expected PE header at offset %u to start with 0x00004550, got "
                      "0x%08x).",
                      offset, ReadLE32(pe));
        return text;
    }
    if (!read(uint64_t(offset) + 4, 2, pe + 4)) return "Couldn't check the PE signature for the file.";
    const uint16_t machine = Le16(pe + 4);
    if (machine == PE_RUNNER_MACHINE) return "";
    std::snprintf(text, sizeof text, "%s mismatch - DLL is type %u (%s), game is type %u (%s).",
                  KnownMachine(machine) ? "Machine type" : "Possible machine type", unsigned(machine),
                  PE_MachineName(machine), unsigned(PE_RUNNER_MACHINE), PE_MachineName(PE_RUNNER_MACHINE));
    return text;
}

std::string DLL_Inspect(const char* path) {
    struct stat info {};
    if (path == nullptr || ::stat(path, &info) != 0) return "File doesn't exist.";
    if (S_ISDIR(info.st_mode)) return "Path points to a directory, not a file.";
    // Closes the file on every return from here on; the deleter is not run for a null pointer.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path, "rb"), std::fclose);
    if (!file) return "Couldn't open the file for inspection.";
    std::FILE* f = file.get();
    return DLL_InspectBytes(uint64_t(info.st_size), [f](uint64_t offset, size_t length, uint8_t* out) {
        // Keeps the offset from turning negative in the signed off_t. A short read counts as a
        // failure, so the checks never judge partly filled bytes.
        return offset <= uint64_t(INT64_MAX) && ::fseeko(f, off_t(offset), SEEK_SET) == 0 &&
               std::fread(out, 1, length, f) == length;
    });
}
