// The CODE, FUNC and VARI writers.
#include "tools/databuild/databuild_code.h"

#include <map>

#include "tools/databuild/databuild.h"

namespace databuild {

namespace {

// Each distinct name of one kind of use with its sites (entry, offset), in
// first-use order.
struct NamedUses {
    std::string name;
    // Taken from the first use of the name; the kinds given by later uses are not looked at.
    int32_t instanceKind = -1;
    std::vector<std::pair<size_t, uint32_t>> sites;
};

// The writers of CODE, FUNC and VARI each call this on the same description. They get the same
// names and sites in the same order, so the first use written in FUNC or VARI is the head of the
// chain laid into the code.
std::vector<NamedUses> Gather(const ByteCodeDescription& code, bool functions) {
    std::vector<NamedUses> list;
    std::map<std::string, size_t> index;
    for (size_t e = 0; e < code.entries.size(); ++e) {
        for (const CodeUse& use : functions ? code.entries[e].functions : code.entries[e].variables) {
            // The size of the list is the index the name will have if it is new. For a known name
            // emplace changes nothing and it->second is its earlier index.
            auto [it, added] = index.emplace(use.name, list.size());
            if (added) list.push_back(NamedUses{use.name, use.instanceKind, {}});
            list[it->second].sites.push_back({e, use.offset});
        }
    }
    return list;
}

// Little-endian whatever the host. The four bytes from at must lie within the body.
uint32_t Read32(const std::vector<uint8_t>& body, size_t at) {
    return uint32_t(body[at]) | uint32_t(body[at + 1]) << 8 | uint32_t(body[at + 2]) << 16 |
           uint32_t(body[at + 3]) << 24;
}
void Write32(std::vector<uint8_t>& body, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) body[at + size_t(i)] = uint8_t(value >> (8 * i));
}

// The local offset of the word a chain links: a function's operand, or a
// variable's instruction.
uint32_t SiteAt(const CodeLayout& layout, const std::pair<size_t, uint32_t>& site) {
    return layout.bytesAt[site.first] + site.second;
}

}  // namespace

CodeLayout WriteCode(ContainerWriter& writer, ChunkBuilder& chunk, const ByteCodeDescription& code) {
    const size_t count = code.entries.size();
    const uint32_t base = chunk.Size();
    // Everything is laid out here first, so the chains can be written into the bytes.
    const uint32_t headsAt = base + 4 + 4 * uint32_t(count);
    // One count word, one offset word per entry and 20 bytes per head come before the byte code.
    // With base 0 and two entries the heads start at 12 and the bytes at 52. The writing further
    // down must produce exactly these sizes, or the offsets worked out here would be off.
    uint32_t bytesAt = headsAt + 20 * uint32_t(count);
    CodeLayout layout;
    layout.bytesAt.resize(count);
    std::vector<uint8_t> body;
    for (size_t e = 0; e < count; ++e) {
        const CodeEntryDescription& entry = code.entries[e];
        if (entry.sharedWith >= 0 && size_t(entry.sharedWith) < e) {
            // Only an earlier entry has its place already, so sharing is followed backwards only.
            layout.bytesAt[e] = layout.bytesAt[size_t(entry.sharedWith)];
            continue;
        }
        layout.bytesAt[e] = bytesAt + uint32_t(body.size());
        // Padding puts the next entry at a multiple of 4 within the body: 6 bytes take up 8. The
        // length in the head stays 6.
        body.insert(body.end(), entry.bytes.begin(), entry.bytes.end());
        while (body.size() % 4 != 0) body.push_back(0);
    }
    auto bodyAt = [&](uint32_t local) { return size_t(local - bytesAt); };
    for (size_t e = 0; e < count; ++e) {
        for (const CodeUse& use : code.entries[e].strings) {
            if (code.entries[e].sharedWith >= 0) continue;
            Write32(body, bodyAt(layout.bytesAt[e] + use.offset), writer.Intern(use.name));
        }
    }
    for (const NamedUses& f : Gather(code, true)) {
        for (size_t i = 0; i < f.sites.size(); ++i) {
            const uint32_t at = SiteAt(layout, f.sites[i]);
            // Each link is the distance to the next site, and 0 ends the chain. Sites at 100, 140
            // and 200 get 40, 60 and 0.
            const uint32_t next = i + 1 < f.sites.size() ? SiteAt(layout, f.sites[i + 1]) - at : 0;
            Write32(body, bodyAt(at), next);
        }
    }
    for (const NamedUses& v : Gather(code, false)) {
        for (size_t i = 0; i < v.sites.size(); ++i) {
            const uint32_t at = SiteAt(layout, v.sites[i]);
            const uint32_t next = i + 1 < v.sites.size() ? SiteAt(layout, v.sites[i + 1]) - at : 0;
            // The distance runs from instruction to instruction but is stored in the word after
            // the instruction. The top four bits of that word are kept: 0xA0000000 with a distance
            // of 40 becomes 0xA0000028.
            const uint32_t old = Read32(body, bodyAt(at + 4));
            Write32(body, bodyAt(at + 4), (old & 0xF0000000u) | (next & 0x0FFFFFFFu));
        }
    }
    chunk.U32(uint32_t(count));
    std::vector<uint32_t> slots;
    for (size_t e = 0; e < count; ++e) slots.push_back(chunk.Placeholder());
    for (size_t e = 0; e < count; ++e) {
        const CodeEntryDescription& entry = code.entries[e];
        chunk.PointAt(slots[e], chunk.Size());
        const uint32_t head = chunk.Size();
        chunk.String(entry.name);
        const bool shared = entry.sharedWith >= 0 && size_t(entry.sharedWith) < e;
        // A sharing entry states the length of the bytes it runs, not of its own.
        const size_t length = shared ? code.entries[size_t(entry.sharedWith)].bytes.size() : entry.bytes.size();
        chunk.U32(uint32_t(length));
        // One word holds 16 bits of locals, 13 of arguments and 3 of flags; higher bits are cut
        // off. Two locals, one argument and flags 1 give 0x20010002.
        chunk.U32(uint32_t(entry.localsCount & 0xFFFF) | uint32_t(entry.argumentCount & 0x1FFF) << 16 |
                  (entry.flags & 7u) << 29);
        // Relative to this field itself, which is 12 bytes into the head. A head at 12 with its
        // bytes at 52 stores 52 - 24 = 28.
        chunk.S32(int32_t(layout.bytesAt[e]) - int32_t(head + 12));
        chunk.U32(shared ? entry.entryOffset : 0);
    }
    chunk.Bytes(body.data(), body.size());
    return layout;
}

void WriteFunctions(ChunkBuilder& chunk, const ByteCodeDescription& code, const ChunkBuilder& codeChunk,
                    const CodeLayout& layout) {
    const std::vector<NamedUses> functions = Gather(code, true);
    chunk.U32(uint32_t(functions.size()));
    for (const NamedUses& f : functions) {
        chunk.String(f.name);
        chunk.U32(uint32_t(f.sites.size()));
        const uint32_t first = chunk.Placeholder();
        // front() needs no check, because Gather adds a name together with its first site. The
        // layout must be the one WriteCode returned for this codeChunk.
        chunk.PointAtChunk(first, codeChunk, SiteAt(layout, f.sites.front()));
    }
}

void WriteVariables(ChunkBuilder& chunk, const ByteCodeDescription& code, const ChunkBuilder& codeChunk,
                    const CodeLayout& layout) {
    const std::vector<NamedUses> variables = Gather(code, false);
    chunk.U32(code.globalCount);
    chunk.U32(code.instanceCount);
    chunk.U32(code.maxLocals);
    // Unlike FUNC, the list has no count before it. One variable already makes 12 + 20 = 32 bytes,
    // so the padding at the end acts only on an empty list.
    for (const NamedUses& v : variables) {
        chunk.String(v.name);
        chunk.S32(v.instanceKind);
        chunk.S32(-1);
        chunk.U32(uint32_t(v.sites.size()));
        const uint32_t first = chunk.Placeholder();
        chunk.PointAtChunk(first, codeChunk, SiteAt(layout, v.sites.front()));
    }
    // A chunk shorter than 32 bytes is not read: pad an empty list to the size.
    while (chunk.Size() < 32) chunk.U32(0);
}

}  // namespace databuild
