// The chunk readers cost at most a fixed multiple of their input: honest
// chunks of N and of 8N entries, read by the runner's own chunk loaders, take
// at most about eight times the heap, and crafted chunks whose entries all
// point at one long record, list or name (or whose parent chain would copy
// every event to every object) are refused with a heap peak of a few times
// their size. Every kind of the runner's chunk table, found from the table
// itself, has a case of its worst shape whose heap, blocks and load-budget
// units grow about as its size. The peaks come from the heap meter of
// tests/support, the work from the units the load budgets gave out; none
// from timing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "runner/app/audio_startup.h"
#include "runner/app/game_load.h"
#include "runner/app/ui_startup.h"
#include "runner/asset/tag_manager.h"
#include "runner/core/gc.h"
#include "runner/core/load_budget.h"
#include "runner/core/object.h"
#include "runner/gamedata/game_data_file.h"
#include "runner/vm/extension_package.h"
#include "runner/gamedata/game_file.h"
#include "runner/gamedata/game_scripts.h"
#include "runner/gamedata/language_manager.h"
#include "runner/gamedata/options.h"
#include "runner/gfx/embedded_images.h"
#include "runner/gfx/shader_table.h"
#include "runner/gfx/text/font_table.h"
#include "runner/gfx/texture_group.h"
#include "runner/gfx/texture_table.h"
#include "runner/object/object_chunk.h"
#include "runner/object/object_type.h"
#include "runner/object/timeline.h"
#include "runner/particle/particle_asset.h"
#include "runner/particle/particle_system.h"
#include "runner/physics/path_asset.h"
#include "runner/room/room.h"
#include "runner/sequence/anim_curve.h"
#include "runner/sequence/sequence_manager.h"
#include "runner/sprite/background.h"
#include "runner/sprite/sprite.h"
#include "runner/ui/flex_panel.h"
#include "runner/vm/byte_code_source.h"
#include "runner/vm/console.h"
#include "runner/vm/script.h"
#include "tests/app/reader_budget.h"
#include "tests/support/collector_room.h"
#include "tests/support/game_data_bytes.h"
#include "tests/support/heap_peak.h"

namespace {

using reader_budget::BuiltKinds;
using reader_budget::Bytes;
using reader_budget::Kind;
using reader_budget::Maker;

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

// ---- UILR: count, offsets; nodes of type, property block, child count and
// child offsets; element nodes of their fields.

uint32_t UINode(Bytes& b, uint32_t type, uint32_t block, const std::vector<uint32_t>& children) {
    const uint32_t at = b.U32(type);
    b.U32(block);
    b.U32(uint32_t(children.size()));
    for (uint32_t child : children) b.U32(child);
    return at;
}

uint32_t UISprite(Bytes& b) {
    const uint32_t at = b.U32(5);
    b.Zeros(80);
    return at;
}

// n layers of one panel holding one sprite each.
std::vector<uint8_t> HonestUILayers(uint32_t n) {
    Bytes b;
    b.U32(n);
    const uint32_t table = b.Table(n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t panelBlock = b.Zeros(200);
        const uint32_t panel = UINode(b, 1, panelBlock, {UISprite(b)});
        const uint32_t name = b.Text(Name("layer", i));
        const uint32_t layerBlock = b.U32(name);
        b.U32(1);
        b.Zeros(68);
        b.Set(table + 4 * i, UINode(b, 0, layerBlock, {panel}));
    }
    return b.Data();
}

// One layer listing n times one panel that lists n times one sprite: n * n
// elements from a file of about 8 * n bytes.
std::vector<uint8_t> UILayerSharingOnePanel(uint32_t n) {
    Bytes b;
    b.U32(1);
    const uint32_t table = b.Table(1);
    const uint32_t sprite = UISprite(b);
    const uint32_t panelBlock = b.Zeros(200);
    const uint32_t panel = UINode(b, 1, panelBlock, std::vector<uint32_t>(n, sprite));
    const uint32_t layerBlock = b.Zeros(76);
    b.Set(layerBlock + 4, 1);
    b.Set(table, UINode(b, 0, layerBlock, std::vector<uint32_t>(n, panel)));
    return b.Data();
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

// Trees four wide and three deep (85 objects each): each object adds one
// event of its own and inherits its few ancestors'. The depth stays the same
// at every count, since the inherited entries grow with the depth: one tree
// of n objects would ask for about n log n of them.
std::vector<uint8_t> HonestObjects(uint32_t n) {
    constexpr uint32_t kTree = 85;
    Bytes b;
    b.U32(n);
    const uint32_t table = b.Table(n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t root = i - i % kTree;
        const int32_t parent = i == root ? -1 : int32_t(root + (i - root - 1) / 4);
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

// The kinds made byte by byte here, as bare chunks (offsets counting from
// the chunk's start), then the data builder's.
std::vector<Kind> AllKinds() {
    std::vector<Kind> kinds = {
        {"TGIN", HonestGroups, GroupsSharingOneList},
        {"BGND", HonestTilesets, TilesetsSharingOneName},
        {"PSEM", [](uint32_t n) { return Emitters(n, false); }, [](uint32_t n) { return Emitters(n, true); }},
        {"PSYS", [](uint32_t n) { return Systems(n, false); }, [](uint32_t n) { return Systems(n, true); }},
        {"OBJT", HonestObjects, ObjectChainInheritingEverything, 160},
        {"UILR", HonestUILayers, UILayerSharingOnePanel},
    };
    for (Kind& kind : BuiltKinds()) kinds.push_back(std::move(kind));
    return kinds;
}

struct SilentConsole : tagIConsole {
    void Output(const char*, ...) override {}
};

// Frees what every kind's reader made.
void FreeLoaded() {
    TextureGroup_FreeAll();
    Background_FreeAll();
    ParticleAssets_FreeAll();
    Particles_Init();
    Object_FreeAll();
    Object_InitTable();
    Font_Init();
    Shader_FreeAll();
    Runner_ResetAudioForLoad();
    Timeline_InitTables();
    Sprite_Init();
    EmbeddedImage_Clear();
    TexturePage_FreeAll();
    GR_Texture_FreeTable();
    Room_FreeAll();
    AnimCurve_Init();
    SequenceManager::FreeAll();
    Tags_Reset();
    Script_Init();
    Options_Reset();
    LanguageManager_Free();
    Path_FreeAll();
    Extension_FreeAll();
    // UI layers, with the flex nodes they made.
    Runner_ShutdownUILayers();
    FlexPanel_Shutdown();
    // The header, string table and word lists point into the file read.
    GameFile_Free();
}

// Reads the kind's chunk of a data file, or a bare chunk, with the runner's
// loader for its tag; the heap figures of the read alone, and the load-budget
// units it took when asked.
bool Load(const Kind& kind, const std::vector<uint8_t>& f, heap_peak::Figures* figures, uint64_t* units = nullptr) {
    static SilentConsole silent;
    tagIConsole* saved[2] = {g_pOutputConsole, g_pDebugConsole};
    g_pOutputConsole = g_pDebugConsole = &silent;
    GameDataFile file(f.data(), f.size());
    const bool container = f.size() >= 8 && std::memcmp(f.data(), "FORM", 4) == 0;
    const auto chunkOf = [&](const char* tag) { return container ? f.data() + ChunkAt(f, tag) : f.data(); };
    const auto sizeOf = [&](const char* tag) {
        return container ? Read32(f, ChunkAt(f, tag) - 4) : uint32_t(f.size());
    };
    const auto loaderOf = [](const char* tag) {
        return GameFile_FindChunkLoader(ReadLE32(reinterpret_cast<const uint8_t*>(tag)));
    };
    if (container) file.version = f[ChunkAt(f, "GEN8") + 1];
    // UI layers make flex nodes from the shared configuration.
    FlexPanel_Init();
    if (kind.before) loaderOf(kind.before)(chunkOf(kind.before), sizeOf(kind.before), file);
    const ChunkLoader loader = kind.reader != nullptr ? kind.reader : loaderOf(kind.tag);
    EXPECT_TRUE(loader != nullptr && (!container || ChunkAt(f, kind.tag) != 0)) << kind.tag;
    bool ok = false;
    if (loader) {
        const uint8_t* chunk = chunkOf(kind.tag);
        const uint32_t size = sizeOf(kind.tag);
        if (kind.prepare) kind.prepare(chunk, size);
        const uint64_t unitsBefore = LoadBudget::TakenOnThisThread();
        *figures = heap_peak::Measure([&] { ok = loader(chunk, size, file) && !file.Failed(); });
        if (units != nullptr) *units = LoadBudget::TakenOnThisThread() - unitsBefore;
        if (kind.prepare) ByteCode_SetSource(nullptr);
    }
    FreeLoaded();
    g_pOutputConsole = saved[0];
    g_pDebugConsole = saved[1];
    return ok;
}

void Print(const char* what, const Kind& kind, size_t bytes, const heap_peak::Figures& figures) {
    std::printf("%s %s, %zu bytes: peak %lld bytes, %lld blocks\n", kind.tag, what, bytes,
                static_cast<long long>(figures.peakBytes), static_cast<long long>(figures.allocations));
    std::fflush(stdout);
}

// Honest chunks of N and 8N entries load, and the larger takes at most about
// eight times the heap and the blocks of the smaller.
TEST(ReaderBudget, EveryChunkKindGrowsLinearlyWithItsEntries) {
    constexpr uint32_t kN = 400;
    for (const Kind& kind : AllKinds()) {
        const std::vector<uint8_t> files[2] = {kind.honest(kN), kind.honest(8 * kN)};
        // The larger read first, unmeasured: tables that keep their room when
        // emptied (whatever earlier tests left) then start both reads alike.
        heap_peak::Figures figures[2];
        const int32_t registeredBefore = GC_Slots().usedCount;
        Load(kind, files[1], &figures[1]);
        collector_room::Reserve(2 * (GC_Slots().usedCount - registeredBefore) + 64);
        for (int k = 0; k < 2; ++k) {
            EXPECT_TRUE(Load(kind, files[k], &figures[k])) << kind.tag;
            Print("honest", kind, files[k].size(), figures[k]);
        }
        EXPECT_LE(figures[1].peakBytes, 10 * figures[0].peakBytes + 65536) << kind.tag;
        EXPECT_LE(figures[1].allocations, 10 * figures[0].allocations + 256) << kind.tag;
    }
}

// The crafted chunks are refused, with a heap peak of a few times their size
// (printed as the table of the crafted cases).
TEST(ReaderBudget, CraftedChunksAreRefusedInLinearMemory) {
    for (const Kind& kind : AllKinds()) {
        if (!kind.crafted) continue;
        for (uint32_t n : {2000u, 16000u}) {
            const std::vector<uint8_t> file = kind.crafted(n);
            heap_peak::Figures figures;
            EXPECT_FALSE(Load(kind, file, &figures)) << kind.tag << " at " << file.size();
            Print("crafted", kind, file.size(), figures);
            EXPECT_LE(figures.peakBytes, kind.bytesPerByte * int64_t(file.size())) << kind.tag << " at " << file.size();
        }
    }
}

// Every kind of the runner's chunk table, as the table lists them, has a
// case of the worst shape its format allows: read at N and at 4N entries, it
// takes at most about four times the heap, the blocks and the load-budget
// units (the reader's work) of the smaller. A kind added to the table
// without a case fails here, and so does a kind the table now reads whose
// case is still filler.
TEST(ReaderBudget, EveryKindOfTheChunkTableGrowsLinearlyOnItsWorstShape) {
    std::vector<Kind> cases = AllKinds();
    for (Kind& kind : reader_budget::MoreKinds()) cases.push_back(std::move(kind));
    for (const ChunkKind& table : GameFile_ChunkKinds()) {
        char tag[5];
        ChunkTag_Text(table.tag, tag);
        int32_t found = 0;
        for (const Kind& kind : cases) {
            if (std::strcmp(kind.tag, tag) != 0) continue;
            ++found;
            // A kind read before the walk (the string table) has its reader
            // in its case.
            if (kind.reader == nullptr) {
                EXPECT_EQ(table.reads, !kind.readsNothing)
                    << tag << ": the chunk table and its case disagree on whether the runner reads it";
            }
            const Maker& worst = kind.crafted ? kind.crafted : kind.honest;
            const uint32_t n = kind.growthEntries != 0 ? kind.growthEntries : 1000;
            const std::vector<uint8_t> files[2] = {worst(n), worst(4 * n)};
            heap_peak::Figures figures[2];
            uint64_t units[2] = {};
            // The larger read first, unmeasured, as above; the larger is
            // measured twice and the smaller figures kept: the room reader's
            // element pools keep their batches from load to load and double
            // the next one when they run short, whichever load that is.
            heap_peak::Figures warm;
            const int32_t registeredBefore = GC_Slots().usedCount;
            Load(kind, files[1], &warm);
            // Three more reads register three times as many; the slot table
            // must not grow during one of them (its new block is the largest
            // tracked one in the builds that count the memory manager only).
            collector_room::Reserve(4 * (GC_Slots().usedCount - registeredBefore) + 64);
            bool measured[2] = {false, false};
            for (int k : {0, 1, 1}) {
                heap_peak::Figures read;
                Load(kind, files[k], &read, &units[k]);
                std::printf("%s worst, %zu bytes: peak %lld bytes, %lld blocks, %llu budget units\n", tag,
                            files[k].size(), static_cast<long long>(read.peakBytes),
                            static_cast<long long>(read.allocations), static_cast<unsigned long long>(units[k]));
                if (!measured[k]) figures[k] = read;
                figures[k].peakBytes = std::min(figures[k].peakBytes, read.peakBytes);
                figures[k].allocations = std::min(figures[k].allocations, read.allocations);
                measured[k] = true;
            }
            std::fflush(stdout);
            EXPECT_LE(figures[1].peakBytes, 6 * figures[0].peakBytes + 65536) << tag;
            EXPECT_LE(figures[1].allocations, 6 * figures[0].allocations + 256) << tag;
            EXPECT_LE(units[1], 6 * units[0] + 4096) << tag;
        }
        EXPECT_GT(found, 0) << "chunk kind " << tag << " has no case in the reader-cost tests";
    }
}

}  // namespace
