// Extension packages in the game-data file: the EXTN chunk writer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace databuild {

class ChunkBuilder;

// One function an extension file declares; absent texts are written as 0.
struct ExtensionFunctionDescription {
    std::optional<std::string> name;
    int32_t id = 0;
    int32_t callingConvention = 0;
    int32_t resultType = 2;
    std::optional<std::string> externalName;
    std::vector<int32_t> argumentTypes;  // its count is the argument count
};

// An extension file; an absent one is written as offset 0.
struct ExtensionFileDescription {
    bool present = true;
    std::optional<std::string> fileName;
    std::optional<std::string> finalFunction;
    std::optional<std::string> initFunction;
    int32_t kind = 0;
    std::vector<ExtensionFunctionDescription> functions;
};

// An option: its value as base64 text, its kind (0 boolean, 1 real, 2 string).
struct ExtensionOptionDescription {
    bool present = true;
    std::optional<std::string> name;
    std::optional<std::string> value;
    int32_t kind = 2;
};

// A package; an absent one is written as offset 0.
struct ExtensionPackageDescription {
    bool present = true;
    std::optional<std::string> id;
    std::optional<std::string> name;
    std::optional<std::string> version;
    std::optional<std::string> fourthText;
    std::vector<ExtensionFileDescription> files;
    // The file count written in place of the list's size (the list's files
    // are written all the same).
    std::optional<int32_t> fileCount;
    std::vector<ExtensionOptionDescription> options;
};

// The EXTN chunk: the package count and offsets, then per package its
// record (id, name, version, fourth text, file list and option list
// offsets), its file list (count, offsets) with each file's record (name,
// finalisation and initialisation names, kind, function count and offsets)
// and function records (name, id, calling convention, result type,
// external name, argument count and types), and its option list (count,
// offsets) with each option's record (name, value, kind).
void WriteExtensions(ChunkBuilder& chunk, const std::vector<ExtensionPackageDescription>& packages);

// The base64 text of a value, as options store it.
std::string ExtensionOptionValue(const std::string& text);

}  // namespace databuild
