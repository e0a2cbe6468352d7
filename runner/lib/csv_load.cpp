// The three passes of load_csv's reader: rows counted, rows split at their
// line ends, fields cut from each row.
#include "runner/lib/csv_load.h"

namespace {

// The line and quote states the counting and splitting passes share.
struct LineState {
    bool inQuotes = false;
    int32_t quoteRun = 0;
    bool afterCR = false;
    bool atLineStart = true;
};

enum class Step { Content, RowStart, LineEnd, RowEnd, Quoted };

// Moves the state over byte i: what the byte was to the row structure.
Step Advance(LineState& s, const uint8_t* bytes, size_t size, size_t i) {
    const uint8_t c = bytes[i];
    if (s.inQuotes) {
        if (c == '"') {
            ++s.quoteRun;
            const bool nextQuote = i + 1 < size && bytes[i + 1] == '"';
            if ((s.quoteRun & 1) != 0 && !nextQuote) {
                s.inQuotes = false;
                s.quoteRun = 0;
            }
        } else {
            s.quoteRun = 0;
        }
        return Step::Quoted;
    }
    if (c == '\r' || c == '\n') {
        const bool blank = s.afterCR || s.atLineStart;
        if (c == '\r') {
            s.afterCR = true;
            s.atLineStart = false;
        } else {
            s.afterCR = false;
            s.atLineStart = true;
        }
        return blank ? Step::LineEnd : Step::RowEnd;
    }
    const bool start = s.atLineStart || s.afterCR;
    s.atLineStart = false;
    s.afterCR = false;
    if (c == '"') {
        s.inQuotes = true;
        s.quoteRun = 0;
    }
    return start ? Step::RowStart : Step::Content;
}

// The fields of a zero-terminated row, at most width of them (all of them
// for a width below 0).
std::vector<std::string> Fields(const uint8_t* row, int32_t width) {
    std::vector<std::string> fields;
    std::string field;
    bool inQuotes = false;
    auto end = [&] {
        if (width < 0 || int32_t(fields.size()) < width) fields.push_back(field);
        field.clear();
    };
    for (const uint8_t* p = row; *p != 0; ++p) {
        if (inQuotes) {
            if (*p == '"') {
                if (p[1] == '"') {
                    field += '"';
                    ++p;
                } else {
                    inQuotes = false;
                }
            } else {
                field += char(*p);
            }
        } else if (*p == '"') {
            inQuotes = true;
        } else if (*p == ',') {
            end();
        } else {
            field += char(*p);
        }
    }
    end();
    return fields;
}

}  // namespace

CsvTable Csv_Parse(std::vector<uint8_t>& bytes) {
    CsvTable table;
    size_t size = 0;
    while (size < bytes.size() && bytes[size] != 0) ++size;
    size_t begin = 0;
    if (size > 2 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) begin = 3;

    // Rows counted: a line end after content ends a row; a last line without
    // one is a row too.
    int32_t rowCount = 0;
    LineState count;
    for (size_t i = begin; i < size; ++i) {
        if (Advance(count, bytes.data(), size, i) == Step::RowEnd) ++rowCount;
    }
    if (!count.afterCR && !count.atLineStart) ++rowCount;
    if (rowCount == 0) return table;

    // Rows split: each starts at its first content byte (blank lines, also
    // before the first row, start none) and its line end becomes a zero.
    bytes.push_back(0);
    std::vector<size_t> starts;
    LineState split;
    for (size_t i = begin; i < size; ++i) {
        const Step step = Advance(split, bytes.data(), size, i);
        if (step == Step::RowStart) {
            if (int32_t(starts.size()) == rowCount) break;
            starts.push_back(i);
        } else if (step == Step::LineEnd || step == Step::RowEnd) {
            bytes[i] = 0;
        }
    }
    bytes[size] = 0;
    if (starts.empty()) return table;

    // The width: the fields of the first row.
    table.rows.reserve(starts.size());
    std::vector<std::string> first = Fields(bytes.data() + starts[0], -1);
    table.width = int32_t(first.size());
    table.rows.push_back(std::move(first));
    for (size_t r = 1; r < starts.size(); ++r) table.rows.push_back(Fields(bytes.data() + starts[r], table.width));
    return table;
}
