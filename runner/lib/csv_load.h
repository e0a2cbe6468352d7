// Comma-separated text read into rows of string fields, as load_csv reads a
// file into a ds_grid: one row per non-blank line (CR, LF, CR LF and runs of
// them end one line), quoted fields with doubled quotes and line breaks
// inside, the width taken from the first row. Any thread; no allocation
// beyond the fields.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CsvTable {
    int32_t width = 0;                           // fields of the first row
    std::vector<std::vector<std::string>> rows;  // each at most width fields
};

// Parses the bytes (up to the first zero byte; a UTF-8 byte-order mark at
// the start of more than two bytes skipped). The bytes are worked on in
// place. No rows when the text holds none. Costs linear in the bytes.
CsvTable Csv_Parse(std::vector<uint8_t>& bytes);
