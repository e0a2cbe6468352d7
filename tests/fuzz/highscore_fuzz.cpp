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

std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    for (int32_t position = 1; position <= HIGHSCORE_ENTRIES; ++position) {
        const char* name = HighScore_GetName(position);
        if (name != nullptr) Check(std::strlen(name) <= HIGHSCORE_NAME_MAX);
        rows.push_back((name ? "+" + std::string(name) : std::string("-")) + "=" +
                       std::to_string(HighScore_GetValue(position)));
    }
    return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    HighScore_Clear();
    HighScore_Decode(data, size);
    const std::vector<std::string> first = Rows();
    const std::vector<uint8_t> written = HighScore_Encode();
    HighScore_Clear();
    HighScore_Decode(written.data(), written.size());
    // An empty name is written as no name.
    std::vector<std::string> expected = first;
    for (std::string& row : expected) {
        if (row.rfind("+=", 0) == 0) row = "-" + row.substr(1);
    }
    Check(Rows() == expected);
    return 0;
}
