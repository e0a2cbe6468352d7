// Fuzz target for the high-score file reader: the bytes are read over a
// fresh table as "hiscore.dat" would be; the table written back and read
// again must give the same names and scores, and no name may pass the
// length a load accepts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runner/app/highscore.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

// One row as read back: whether it has a name, the name, the score.
struct Row {
    bool named;
    std::string name;
    int32_t score;
    bool operator==(const Row&) const = default;
};

std::vector<Row> Rows() {
    std::vector<Row> rows;
    for (int32_t position = 1; position <= HIGHSCORE_ENTRIES; ++position) {
        const char* name = HighScore_GetName(position);
        if (name != nullptr) Check(std::strlen(name) <= HIGHSCORE_NAME_MAX);
        rows.push_back({name != nullptr, name ? std::string(name) : std::string(), HighScore_GetValue(position)});
    }
    return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    HighScore_Clear();
    HighScore_Decode(data, size);
    const std::vector<Row> first = Rows();
    const std::vector<uint8_t> written = HighScore_Encode();
    HighScore_Clear();
    HighScore_Decode(written.data(), written.size());
    // An empty name is written as no name.
    std::vector<Row> expected = first;
    for (Row& row : expected) {
        if (row.name.empty()) row.named = false;
    }
    Check(Rows() == expected);
    return 0;
}
