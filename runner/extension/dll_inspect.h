// Why a native library would not load, read from its first bytes: the
// diagnostic printed after the loader's failure, which checks the file as a
// Windows library (its "MZ" and "PE" headers and machine type), the form
// extension libraries were first shipped in. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// The machine type the runner itself is built for and its name.
constexpr uint16_t PE_RUNNER_MACHINE = 0x8664;

// The name of a PE machine type ("x64/AMD64" for 0x8664), "Unknown" for a
// type the table does not hold.
const char* PE_MachineName(uint16_t machine);

// Reads length bytes at offset into out; false when they cannot be read.
using InspectRead = std::function<bool(uint64_t offset, size_t length, uint8_t* out)>;

// The diagnostic of a file of size bytes, read through read: the empty text
// for a Windows library of the runner's machine type; otherwise the text of
// the earliest check the file fails (it is empty, too small, does not start
// with "MZ" (with a hint for Linux and Mac binaries), its PE header lies
// outside the file or lacks its signature, or it is for another machine).
std::string DLL_InspectBytes(uint64_t size, const InspectRead& read);
// The diagnostic of the file at path: also "File doesn't exist.", "Path
// points to a directory, not a file." and "Couldn't open the file for
// inspection.".
std::string DLL_Inspect(const char* path);
