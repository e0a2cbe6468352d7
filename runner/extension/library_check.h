// The sentence printed after the loader refuses a native library: the file
// is read as a Windows library (its "MZ" and "PE" headers and machine type),
// the form extension libraries were first shipped in. Any thread.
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

// The diagnostic of a file of size bytes, read through read: empty when the
// file is a Windows library for the runner's machine type, else one sentence
// saying what is wrong with it (size, headers or machine type; a file that
// is no Windows library at all gets a guess at what it is).
std::string DLL_InspectBytes(uint64_t size, const InspectRead& read);
// The diagnostic of the file at path: also "File doesn't exist.", "Path
// points to a directory, not a file." and "Couldn't open the file for
// inspection.".
std::string DLL_Inspect(const char* path);
