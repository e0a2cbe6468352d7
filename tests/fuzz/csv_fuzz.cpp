// Fuzz target for load_csv's reader (Csv_Parse) over arbitrary bytes: no
// row may hold more fields than the first, and the first row sets the width.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "runner/lib/csv_load.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    const CsvTable table = Csv_Parse(bytes);
    if (!table.rows.empty() && int32_t(table.rows[0].size()) != table.width) std::abort();
    for (const auto& row : table.rows) {
        if (int32_t(row.size()) > table.width) std::abort();
    }
    return 0;
}
