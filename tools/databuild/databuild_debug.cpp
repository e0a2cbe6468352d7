// The debug side file's writer.
#include "tools/databuild/databuild_debug.h"

#include <fstream>

#include "tools/databuild/databuild.h"

namespace databuild {

namespace {

// Writes the count and the numbers 0 to n - 1, then the count again and one offset per entry, then
// the records those offsets point at.
void WriteLineTables(ChunkBuilder& chunk, const std::vector<DebugCodeDescription>& code) {
    // The records are read as words in place: they start at file offsets
    // that are multiples of 4.
    chunk.AlignStart();
    const uint32_t n = uint32_t(code.size());
    chunk.U32(n);
    for (uint32_t i = 0; i < n; ++i) chunk.U32(i);
    chunk.U32(n);
    std::vector<uint32_t> slots;
    for (const DebugCodeDescription& entry : code) {
        // UINT32_MAX marks an entry without lines. A plain 0 takes its place in the table, so that
        // offset i still belongs to entry i.
        slots.push_back(entry.lines.empty() ? UINT32_MAX : chunk.Placeholder());
        if (entry.lines.empty()) chunk.U32(0);
    }
    for (size_t i = 0; i < code.size(); ++i) {
        if (slots[i] == UINT32_MAX) continue;
        // Must come before PointAt, or the offset would point at the padding instead of the
        // record.
        chunk.AlignTo4();
        chunk.PointAt(slots[i], chunk.Size());
        // Counts the words that follow, whatever number of them describes one line.
        chunk.S32(int32_t(code[i].lines.size()));
        for (int32_t word : code[i].lines) chunk.S32(word);
    }
}

}  // namespace

std::vector<uint8_t> BuildDebugSideFile(const DebugSideFileDescription& description) {
    ContainerWriter writer;
    WriteLineTables(writer.AddChunk("DBGI"), description.code);
    ChunkBuilder& scripts = writer.AddChunk("SCPT");
    scripts.U32(uint32_t(description.code.size()));
    // One text per code entry, in the same order as the line tables, so one index serves both
    // chunks.
    for (const DebugCodeDescription& entry : description.code) scripts.String(entry.source);
    ChunkBuilder& instances = writer.AddChunk("INST");
    instances.U32(uint32_t(description.instances.size()));
    for (const std::optional<std::string>& text : description.instances) instances.String(text);
    return writer.Finish();
}

bool BuildDebugSideFileToFile(const DebugSideFileDescription& description, const char* path) {
    const std::vector<uint8_t> file = BuildDebugSideFile(description);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    // Closing flushes the buffer, so a write that fails only then still makes the result false. A
    // path that cannot be opened gives false as well.
    out.close();
    return bool(out);
}

}  // namespace databuild
