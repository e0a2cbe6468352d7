// The chunk readers cost at most a fixed multiple of their input: honest
// chunks of N and of 8N entries take at most about eight times the heap, and
// crafted chunks whose entries all point at one long record, list or name
// (or whose parent chain would copy every event to every object) are refused
// with a heap peak of a few times their size. The peaks come from the heap
// meter of tests/support, not from timing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "runner/gamedata/game_data_file.h"
#include "runner/gfx/texture_group.h"
#include "runner/object/object_chunk.h"
#include "runner/object/object_type.h"
#include "runner/particle/particle_asset.h"
#include "runner/particle/particle_system.h"
#include "runner/sprite/background.h"
#include "runner/vm/console.h"
#include "tests/support/heap_peak.h"

namespace {

// A chunk that is the whole file: its fields at the start, offsets counting
// from the start of the file, records and texts appended after.
class Bytes {
public:
    uint32_t Size() const { return uint32_t(bytes_.size()); }
    uint32_t U32(uint32_t value) {
        const uint32_t at = Size();
        for (int i = 0; i < 4; ++i) bytes_.push_back(uint8_t(value >> (8 * i)));
        return at;
    }
    void Set(uint32_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes_[at + uint32_t(i)] = uint8_t(value >> (8 * i));
    }
    uint32_t Zeros(uint32_t count) {
        const uint32_t at = Size();
        bytes_.resize(bytes_.size() + count, 0);
        return at;
    }
    uint32_t Text(const std::string& text) {
        const uint32_t at = Size();
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        bytes_.push_back(0);
        return at;
    }
    // Room for count offsets; the first one's place.
    uint32_t Table(uint32_t count) { return Zeros(4 * count); }
    const std::vector<uint8_t>& Data() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

std::string Name(const char* stem, uint32_t i) { return stem + std::to_string(i); }

// ---- TGIN: version, count, offsets; records of name, directory, extension,
// load type and four lists.

uint32_t GroupRecord(Bytes& b, uint32_t name, uint32_t extension, uint32_t list) {
    const uint32_t at = b.U32(name);
    b.U32(0);
    b.U32(extension);
    b.U32(0);
    for (int k = 0; k < 4; ++k) b.U32(list);
    return at;
}

std::vector<uint8_t> HonestGroups(uint32_t n) {
    Bytes b;
    b.U32(1);
    b.U32(n);
    const uint32_t table = b.Table(n);
    const uint32_t extension = b.Text(".png");
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t list = b.U32(2);
        b.U32(i);
        b.U32(i + 1);
        b.Set(table + 4 * i, GroupRecord(b, b.Text(Name("group", i)), extension, list));
    }
    return b.Data();
}

std::vector<uint8_t> GroupsSharingOneList(uint32_t n) {
    Bytes b;
    b.U32(1);
    b.U32(n);
    const uint32_t table = b.Table(n);
    const uint32_t list = b.U32(4 * n);
    b.Zeros(16 * n);
    const uint32_t record = GroupRecord(b, b.Text(std::string(4 * n, 'g')), 0, list);
    for (uint32_t i = 0; i < n; ++i) b.Set(table + 4 * i, record);
    return b.Data();
}

bool LoadGroups(const std::vector<uint8_t>& f) {
    std::string error;
    const bool ok = TextureGroup_LoadChunk(f.data(), f.size(), f.data(), uint32_t(f.size()), &error);
    TextureGroup_FreeAll();
    return ok;
}

// ---- BGND: count, offsets; version-1 records of name, flags, page entry
// and version.

uint32_t TilesetRecord(Bytes& b, uint32_t name) {
    const uint32_t at = b.U32(name);
    b.Zeros(16);
    b.U32(1);
    return at;
}

std::vector<uint8_t> HonestTilesets(uint32_t n) {
    Bytes b;
    b.U32(n);
    const uint32_t table = b.Table(n);
    for (uint32_t i = 0; i < n; ++i) b.Set(table + 4 * i, TilesetRecord(b, b.Text(Name("tiles", i))));
    return b.Data();
}

std::vector<uint8_t> TilesetsSharingOneName(uint32_t n) {
    Bytes b;
    b.U32(n);
    const uint32_t table = b.Table(n);
    const uint32_t record = TilesetRecord(b, b.Text(std::string(8 * n, 't')));
    for (uint32_t i = 0; i < n; ++i) b.Set(table + 4 * i, record);
    return b.Data();
}

bool LoadTilesets(const std::vector<uint8_t>& f) {
    std::string error;
    const bool ok = Background_Load(f.data(), f.size(), f.data(), uint32_t(f.size()), &error);
    Background_FreeAll();
    return ok;
}

// ---- PSEM: a skipped word, count, offsets; 236-byte records, the name first.

std::vector<uint8_t> Emitters(uint32_t n, bool shared) {
    Bytes b;
    b.U32(0);
    b.U32(n);
    const uint32_t table = b.Table(n);
    const uint32_t longName = shared ? b.Text(std::string(8 * n, 'e')) : 0;
    uint32_t record = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (!shared || i == 0) {
            const uint32_t name = shared ? longName : b.Text(Name("emitter", i));
            record = b.U32(name);
            b.Zeros(232);
        }
        b.Set(table + 4 * i, record);
    }
    return b.Data();
}

// ---- PSYS: a skipped word, count, offsets; records of name, origin, draw
// order, space and emitter indices.

std::vector<uint8_t> Systems(uint32_t n, bool shared) {
    Bytes b;
    b.U32(0);
    b.U32(n);
    const uint32_t table = b.Table(n);
    uint32_t record = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (!shared || i == 0) {
            const uint32_t name = b.Text(Name("system", i));
            const uint32_t emitters = shared ? 4 * n : 2;
            record = b.U32(name);
            b.Zeros(16);
            b.U32(emitters);
            b.Zeros(4 * emitters);
        }
        b.Set(table + 4 * i, record);
    }
    return b.Data();
}

bool LoadParticles(const std::vector<uint8_t>& f, bool systems) {
    GameDataFile file(f.data(), f.size());
    const bool ok = systems ? ParticleSystemAsset_ReadPSYS(f.data(), uint32_t(f.size()), file)
                            : ParticleEmitterAsset_ReadPSEM(f.data(), uint32_t(f.size()), file);
    Particles_Init();
    return ok;
}

// ---- OBJT (format 0, no physics): count, offsets; records of name, sprite,
// flags, depth, persistent, parent and mask, then the event table.

// An object with one event type whose entries have the given sub-events.
uint32_t ObjectRecord(Bytes& b, uint32_t name, int32_t parent, uint32_t firstSub, uint32_t events) {
    const uint32_t at = b.U32(name);
    b.U32(0xFFFFFFFF);
    b.Zeros(20);
    b.U32(uint32_t(parent));
    b.U32(0xFFFFFFFF);
    b.U32(1);
    const uint32_t typeList = b.U32(0);
    b.Set(typeList, b.U32(events));
    const uint32_t entries = b.Table(events);
    for (uint32_t e = 0; e < events; ++e) {
        b.Set(entries + 4 * e, b.U32(firstSub + e));
        b.U32(0);
    }
    return at;
}

// A tree four wide: each object adds one event of its own and inherits its
// few ancestors'.
std::vector<uint8_t> HonestObjects(uint32_t n) {
    Bytes b;
    b.U32(n);
    const uint32_t table = b.Table(n);
    for (uint32_t i = 0; i < n; ++i) {
        const int32_t parent = i == 0 ? -1 : int32_t((i - 1) / 4);
        b.Set(table + 4 * i, ObjectRecord(b, b.Text(Name("obj", i)), parent, i, 1));
    }
    return b.Data();
}

// A chain of n objects under a root with n events: every object would
// inherit all of them, n * n entries from a file of about 30 * n bytes.
std::vector<uint8_t> ObjectChainInheritingEverything(uint32_t n) {
    Bytes b;
    b.U32(n);
    const uint32_t table = b.Table(n);
    for (uint32_t i = 0; i < n; ++i) {
        b.Set(table + 4 * i, ObjectRecord(b, 0, int32_t(i) - 1, 0, i == 0 ? n : 0));
    }
    return b.Data();
}

struct SilentConsole : tagIConsole {
    void Output(const char*, ...) override {}
};

bool LoadObjects(const std::vector<uint8_t>& f) {
    static SilentConsole silent;
    tagIConsole* saved = g_pOutputConsole;
    g_pOutputConsole = &silent;
    ObjectChunkSource source;
    source.file = f.data();
    source.fileSize = f.size();
    source.chunk = f.data();
    source.chunkSize = uint32_t(f.size());
    Object_InitTable();
    std::string error;
    const bool ok = Object_LoadChunk(source, &error);
    Object_FreeAll();
    g_pOutputConsole = saved;
    return ok;
}

struct Kind {
    const char* name;
    std::function<std::vector<uint8_t>(uint32_t)> honest;
    std::function<std::vector<uint8_t>(uint32_t)> crafted;
    std::function<bool(const std::vector<uint8_t>&)> load;
    // Heap bytes a crafted chunk may take per byte of it before the refusal:
    // what its entries' records cost (an object type takes about a kilobyte
    // with its tables for the 48 bytes of its entry).
    int64_t bytesPerByte = 64;
};

const Kind kKinds[] = {
    {"TGIN", HonestGroups, GroupsSharingOneList, LoadGroups},
    {"BGND", HonestTilesets, TilesetsSharingOneName, LoadTilesets},
    {"PSEM", [](uint32_t n) { return Emitters(n, false); }, [](uint32_t n) { return Emitters(n, true); },
     [](const std::vector<uint8_t>& f) { return LoadParticles(f, false); }},
    {"PSYS", [](uint32_t n) { return Systems(n, false); }, [](uint32_t n) { return Systems(n, true); },
     [](const std::vector<uint8_t>& f) { return LoadParticles(f, true); }},
    {"OBJT", HonestObjects, ObjectChainInheritingEverything, LoadObjects, 160},
};

// Honest chunks of N and 8N entries load, and the larger takes at most about
// eight times the heap and the blocks of the smaller.
TEST(ReaderBudget, EveryChunkKindGrowsLinearlyWithItsEntries) {
    constexpr uint32_t kN = 400;
    for (const Kind& kind : kKinds) {
        heap_peak::Figures figures[2];
        for (int k = 0; k < 2; ++k) {
            const std::vector<uint8_t> file = kind.honest(k == 0 ? kN : 8 * kN);
            bool loaded = false;
            figures[k] = heap_peak::Measure([&] { loaded = kind.load(file); });
            EXPECT_TRUE(loaded) << kind.name;
        }
        EXPECT_LE(figures[1].peakBytes, 10 * figures[0].peakBytes + 65536) << kind.name;
        EXPECT_LE(figures[1].allocations, 10 * figures[0].allocations + 256) << kind.name;
    }
}

// The crafted chunks are refused, with a heap peak of a few times their size
// (printed as the table of the crafted cases).
TEST(ReaderBudget, CraftedChunksAreRefusedInLinearMemory) {
    for (const Kind& kind : kKinds) {
        for (uint32_t n : {2000u, 16000u}) {
            const std::vector<uint8_t> file = kind.crafted(n);
            bool loaded = true;
            const heap_peak::Figures figures = heap_peak::Measure([&] { loaded = kind.load(file); });
            std::printf("%s crafted, %zu bytes: peak %lld bytes, %lld blocks\n", kind.name, file.size(),
                        static_cast<long long>(figures.peakBytes), static_cast<long long>(figures.allocations));
            EXPECT_FALSE(loaded) << kind.name << " at " << file.size();
            EXPECT_LE(figures.peakBytes, kind.bytesPerByte * int64_t(file.size())) << kind.name << " at " << file.size();
        }
    }
}

}  // namespace
