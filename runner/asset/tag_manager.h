// Asset tags: the tag manager that keeps which text tags each asset carries,
// filled from the game-data file's TAGS chunk and changed by scripts. Tags
// are compared byte for byte (case counts). Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "runner/asset/asset_lookup.h"
#include "runner/asset/tag_maps.h"

class ChunkReader;
class GameDataFile;

// The key of one asset: its kind in the top 8 bits, the low 24 bits of its
// index below.
using AssetKey = uint32_t;
// The key of an asset of a kind and index.
constexpr AssetKey AssetKey_Make(int32_t index, AssetKind kind) {
    return (static_cast<uint32_t>(kind) << 24) | (static_cast<uint32_t>(index) & 0xFFFFFFu);
}

// The tags of one asset as canonical texts, in insertion order (a removal
// moves the last tag into the removed one's place).
struct AssetTagList {
    std::vector<const char*> tags;
};

// Hashing of the tag name map: 31-bit MurmurHash3 of the text.
struct TagTextTraits {
    static int32_t Hash(const char* const& text);
    static bool Equal(const char* const& a, const char* const& b);
};
// Hashing of the asset tag map: the key times 0x9E3779B1 plus 1, 31 bits.
struct AssetKeyTraits {
    static int32_t Hash(const AssetKey& key);
    static bool Equal(const AssetKey& a, const AssetKey& b) { return a == b; }
};

// Tag text to its canonical text.
using TagNameMap = RobinHoodMap<const char*, const char*, TagTextTraits>;
// Asset key to the asset's tag list.
using AssetTagMap = RobinHoodMap<AssetKey, AssetTagList, AssetKeyTraits>;

// An asset found by tag.
struct TaggedAsset {
    int32_t index;
    AssetKind kind;
};

// The manager of every asset's tags.
class TagManager {
public:
    TagManager();
    ~TagManager();
    TagManager(const TagManager&) = delete;
    TagManager& operator=(const TagManager&) = delete;

    // Drops every tag and tag list (both maps empty).
    void Reset();
    // Rebuilds both maps from a TAGS chunk. False for a version other than 1
    // (after its console line; the maps stay empty) and for a malformed
    // chunk (the error recorded through the reader; the maps stay empty).
    bool Load(ChunkReader& reader);

    // Replaces, from the front, every text the manager knows by its canonical
    // text; with create, an unknown non-empty text is copied and becomes a
    // tag. Other texts are dropped. The vector keeps what was kept.
    void CanonicaliseTags(std::vector<const char*>& texts, bool create);
    // Appends the tags the asset does not carry yet (creating tags and the
    // asset's list as needed). False for a negative index; else true when
    // the list grew.
    bool AddTags(int32_t index, AssetKind kind, std::vector<const char*> texts);
    // Removes the given tags; true when any was removed.
    bool RemoveTags(int32_t index, AssetKind kind, std::vector<const char*> texts);
    // Empties the asset's list (keeping it); false when it has none.
    bool ClearTags(int32_t index, AssetKind kind);
    // With all: the asset carries every given tag; else at least one. False
    // for an asset without a list; with no known tag given, answers all.
    bool HasTags(int32_t index, AssetKind kind, std::vector<const char*> texts, bool all);
    // The asset's list, or null. Valid until the next change of the manager.
    const AssetTagList* GetTags(int32_t index, AssetKind kind);
    // Every asset of the kind (any kind for -1) carrying any given tag, once
    // each, in the map's slot order.
    std::vector<TaggedAsset> GetAssetIds(std::vector<const char*> texts, AssetKind kind);
    // The names (Asset_GetName) of every asset carrying any given tag whose
    // name exists, once each, in the map's slot order.
    std::vector<const char*> GetAssetNames(std::vector<const char*> texts);

private:
    // The canonical text of text, made from a copy when the text is new.
    const char* Intern(const char* text);
    bool LoadBody(ChunkReader& reader);
    std::vector<TaggedAsset> FindTagged(std::vector<const char*>& texts, AssetKind kind);

    TagNameMap names_;
    AssetTagMap assets_;
    std::vector<std::unique_ptr<char[]>> texts_;  // every canonical text
};

// The process's tag manager.
TagManager& Tags_Manager();
// Empties the tag manager; start of a game-data load (a file without a TAGS
// chunk then has no tags).
void Tags_Reset();
// The reader of the TAGS chunk, for the game-data chunk table.
bool Tags_LoadChunk(const uint8_t* chunk, uint32_t size, GameDataFile& file);
