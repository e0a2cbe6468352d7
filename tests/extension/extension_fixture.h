// Shared pieces of the extension tests: packages described for the data
// builder, and the EXTN chunk of a built file read on its own.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/extension/extension_load.h"
#include "runner/gamedata/game_data_file.h"
#include "runner/vm/extension_package.h"
#include "tools/databuild/databuild.h"

namespace extension_fixture {

inline databuild::ExtensionFunctionDescription Function(const char* name, int32_t id,
                                                        std::vector<int32_t> types = {}) {
    databuild::ExtensionFunctionDescription f;
    f.name = name;
    f.externalName = std::string(name) + "_native";
    f.id = id;
    f.argumentTypes = std::move(types);
    return f;
}

inline databuild::ExtensionOptionDescription Option(const char* name, const char* text, int32_t kind) {
    databuild::ExtensionOptionDescription o;
    o.name = name;
    o.value = databuild::ExtensionOptionValue(text);
    o.kind = kind;
    return o;
}

inline databuild::ExtensionFileDescription File(const char* fileName, const char* init = "", const char* final = "",
                                                std::vector<databuild::ExtensionFunctionDescription> functions = {}) {
    databuild::ExtensionFileDescription file;
    file.fileName = fileName;
    file.initFunction = init;
    file.finalFunction = final;
    file.functions = std::move(functions);
    return file;
}

inline databuild::ExtensionPackageDescription Package(const char* id, const char* name,
                                                      std::vector<databuild::ExtensionFileDescription> files = {},
                                                      std::vector<databuild::ExtensionOptionDescription> options = {}) {
    databuild::ExtensionPackageDescription p;
    p.id = id;
    p.name = name;
    p.version = "1.2.3";
    p.fourthText = "kept";
    p.files = std::move(files);
    p.options = std::move(options);
    return p;
}

// A built file holding only the packages (and the string table).
inline std::vector<uint8_t> Built(std::vector<databuild::ExtensionPackageDescription> packages) {
    databuild::Description d;
    d.header.reset();
    d.extensions = std::move(packages);
    return databuild::Build(d);
}

// The file offset of the EXTN chunk's data, or 0.
inline uint32_t ChunkStart(const std::vector<uint8_t>& bytes, uint32_t* size) {
    GameDataFile file(bytes.data(), bytes.size());
    ChunkWalk walk(file);
    GameDataChunk chunk;
    while (walk.Next(&chunk)) {
        if (chunk.tag == ChunkTag("EXTN")) {
            *size = chunk.size;
            return uint32_t(chunk.data - bytes.data());
        }
    }
    return 0;
}

// Reads the EXTN chunk of the bytes (size cut to `cut` when given) and
// builds the id tables; the error text ("" when it read).
inline std::string Read(const std::vector<uint8_t>& bytes, uint32_t cut = UINT32_MAX) {
    uint32_t size = 0;
    const uint32_t start = ChunkStart(bytes, &size);
    EXPECT_NE(start, 0u);
    GameDataFile file(bytes.data(), bytes.size());
    if (!Extension_Load(bytes.data() + start, std::min(size, cut), file)) return file.Error();
    Extension_LoadNativeFiles();
    return "";
}

inline void SetWord(std::vector<uint8_t>& bytes, uint32_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + uint32_t(i)] = uint8_t(value >> (8 * i));
}

inline uint32_t Word(const std::vector<uint8_t>& bytes, uint32_t at) { return ReadLE32(bytes.data() + at); }

}  // namespace extension_fixture
