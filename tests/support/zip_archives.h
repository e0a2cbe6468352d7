// Zip archives made in memory for tests: files written by the runner's own
// archive builder, and the hostile shape of entries that share their data.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runner/net/zip_file.h"

namespace zip_archives {

struct File {
    std::string name;
    std::string bytes;
};

// An archive of the files (names as given, default compression).
inline std::vector<uint8_t> Archive(const std::vector<File>& files) {
    std::vector<ZipSource> sources;
    for (const File& file : files) {
        sources.push_back({file.name, reinterpret_cast<const uint8_t*>(file.bytes.data()), file.bytes.size()});
    }
    std::vector<uint8_t> archive;
    EXPECT_TRUE(Zip_BuildInMemory(sources, "test.zip", &archive));
    return archive;
}

inline uint16_t Get16(const std::vector<uint8_t>& bytes, size_t at) {
    return uint16_t(bytes[at] | bytes[at + 1] << 8);
}
inline uint32_t Get32(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}
inline void Put16(std::vector<uint8_t>* bytes, size_t at, uint16_t value) {
    (*bytes)[at] = uint8_t(value);
    (*bytes)[at + 1] = uint8_t(value >> 8);
}
inline void Put32(std::vector<uint8_t>* bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) (*bytes)[at + size_t(i)] = uint8_t(value >> (8 * i));
}

// One well-compressed entry of 60000 bytes whose central record is repeated
// copies times (at most 260) under other names of the same length, every copy
// pointing at the same data, so that each would inflate the same bytes again.
inline std::vector<uint8_t> SharedDataArchive(int copies) {
    std::vector<uint8_t> archive = Archive({{"a00.bin", std::string(60000, 'k')}});
    size_t central = 0;
    while (Get32(archive, central) != 0x02014b50) ++central;
    const size_t recordLength =
        46 + Get16(archive, central + 28) + Get16(archive, central + 30) + Get16(archive, central + 32);
    const std::vector<uint8_t> record(archive.begin() + long(central), archive.begin() + long(central + recordLength));
    std::vector<uint8_t> end(archive.begin() + long(central + recordLength), archive.end());
    archive.resize(central + recordLength);
    for (int i = 1; i < copies; ++i) {
        std::vector<uint8_t> copy = record;
        copy[46 + 0] = uint8_t('a' + i / 100);
        copy[46 + 1] = uint8_t('0' + i / 10 % 10);
        copy[46 + 2] = uint8_t('0' + i % 10);
        archive.insert(archive.end(), copy.begin(), copy.end());
    }
    Put16(&end, 8, uint16_t(copies));
    Put16(&end, 10, uint16_t(copies));
    Put32(&end, 12, uint32_t(recordLength * size_t(copies)));
    archive.insert(archive.end(), end.begin(), end.end());
    return archive;
}

}  // namespace zip_archives
