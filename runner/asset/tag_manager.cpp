// The tag manager's operations and the reader of the TAGS chunk, which lists
// every tag text and, per asset, the tags it carries.
#include "runner/asset/tag_manager.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "runner/core/load_budget.h"
#include "runner/gamedata/game_data_file.h"
#include "runner/vm/console.h"
#include "runner/vm/name_hash_map.h"

namespace {

constexpr uint32_t kTagsVersion = 1;

// Slot hashes are 31 bits, and 0 marks an empty slot: a key that hashes to 0
// is moved to 1 so that it can be stored.
int32_t NonZero(uint32_t hash) {
    hash &= 0x7FFFFFFFu;
    return hash == 0 ? 1 : static_cast<int32_t>(hash);
}

bool Holds(const std::vector<const char*>& tags, const char* tag) {
    return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

bool HoldsAny(const std::vector<const char*>& tags, const std::vector<const char*>& wanted) {
    for (const char* tag : tags) {
        if (Holds(wanted, tag)) return true;
    }
    return false;
}

// Where one asset record lies in the chunk and how many tags it lists.
struct RecordSpan {
    uint32_t at;
    uint32_t end;
    int32_t count;
    int32_t number;  // position in the record list, for messages
};

}  // namespace

int32_t TagTextTraits::Hash(const char* const& text) {
    return NonZero(MurmurHash3_x86_32(text, static_cast<int>(std::strlen(text)), 0));
}

bool TagTextTraits::Equal(const char* const& a, const char* const& b) { return std::strcmp(a, b) == 0; }

int32_t AssetKeyTraits::Hash(const AssetKey& key) { return NonZero(key * 0x9E3779B1u + 1u); }

TagManager::TagManager() = default;
TagManager::~TagManager() = default;

void TagManager::Reset() {
    names_.Reset();
    assets_.Reset();
    texts_.clear();
}

bool TagManager::Load(ChunkReader& reader) {
    Reset();
    uint32_t version = 0;
    if (!reader.U32(0, &version)) return false;
    if (version != kTagsVersion) {
        g_pOutputConsole->Output("unknown TAGS_VERSION:%d expected:%d\n", static_cast<int32_t>(version),
                                 static_cast<int32_t>(kTagsVersion));
        return false;
    }
    if (LoadBody(reader)) return true;
    Reset();
    return false;
}

bool TagManager::LoadBody(ChunkReader& reader) {
    // Texts are read once per string offset: the records repeat the offsets
    // of the tag list, and a text shared many times is copied only once.
    std::unordered_map<uint32_t, const char*> byOffset;
    // Offsets into one long text, each a little further in, would each copy
    // and hash what is left of it: the bytes of the texts read come out of a
    // budget of twice the file's size.
    LoadBudget budget(2 * uint64_t(reader.File().Size()));
    // The canonical text at the string offset in the field at `at`; null for
    // offset 0 and for the empty text, which are no tags.
    auto readTag = [&](uint32_t at, const char** out) {
        *out = nullptr;
        uint32_t offset = 0;
        if (!reader.U32(at, &offset)) return false;
        if (offset == 0) return true;
        if (auto known = byOffset.find(offset); known != byOffset.end()) {
            *out = known->second;
            return true;
        }
        const char* text = nullptr;
        if (!reader.Text(at, &text)) return false;
        if (!budget.TakeText(text)) {
            return reader.Fail("the tag text at offset 0x%X passes the load budget: the tag texts read take more "
                               "than twice the file's %zu bytes",
                               offset, reader.File().Size());
        }
        if (text != nullptr && text[0] != '\0') *out = Intern(text);
        byOffset.emplace(offset, *out);
        return true;
    };

    int32_t tagCount = 0;
    if (!reader.S32(4, &tagCount)) return false;
    if (tagCount < 0) return reader.Fail("negative tag count %d", tagCount);
    if (!reader.Fits(8, uint64_t(tagCount), 4, "tag list")) return false;
    for (int32_t i = 0; i < tagCount; ++i) {
        const char* tag = nullptr;
        if (!readTag(8 + 4 * uint32_t(i), &tag)) return false;
    }

    const uint32_t recordList = 8 + 4 * uint32_t(tagCount);
    int32_t recordCount = 0;
    if (!reader.S32(recordList, &recordCount)) return false;
    if (recordCount < 0) return reader.Fail("negative asset record count %d", recordCount);
    if (!reader.Fits(recordList + 4, uint64_t(recordCount), 4, "asset record list")) return false;

    // Record offsets are file offsets; every record must lie inside this
    // chunk, and no two may share bytes, so the work stays in step with the
    // chunk's size.
    const uint64_t chunkStart = uint64_t(reader.Data() - reader.File().Data());
    std::vector<RecordSpan> spans;
    spans.reserve(size_t(recordCount));
    for (int32_t i = 0; i < recordCount; ++i) {
        uint32_t fileOffset = 0;
        if (!reader.U32(recordList + 4 + 4 * uint32_t(i), &fileOffset)) return false;
        if (fileOffset < chunkStart || fileOffset - chunkStart > reader.Size()) {
            return reader.Fail("asset record %d at file offset 0x%X lies outside the chunk", i, fileOffset);
        }
        const uint32_t at = uint32_t(fileOffset - chunkStart);
        int32_t count = 0;
        if (!reader.Fits(at, 1, 8, "asset record") || !reader.S32(at + 4, &count)) return false;
        if (count < 0) return reader.Fail("asset record %d has a negative tag count %d", i, count);
        if (!reader.Fits(at + 8, uint64_t(count), 4, "asset record tags")) return false;
        spans.push_back(RecordSpan{at, at + 8 + 4 * uint32_t(count), count, i});
    }
    std::vector<RecordSpan> sorted = spans;
    std::sort(sorted.begin(), sorted.end(), [](const RecordSpan& a, const RecordSpan& b) {
        return a.at != b.at ? a.at < b.at : a.number < b.number;
    });
    for (size_t i = 1; i < sorted.size(); ++i) {
        if (sorted[i].at < sorted[i - 1].end) {
            return reader.Fail("asset records %d and %d overlap", sorted[i - 1].number, sorted[i].number);
        }
    }

    for (const RecordSpan& span : spans) {
        uint32_t key = 0;
        if (!reader.U32(span.at, &key)) return false;
        AssetTagList list;
        std::unordered_set<const char*> seen;
        for (int32_t t = 0; t < span.count; ++t) {
            const char* tag = nullptr;
            if (!readTag(span.at + 8 + 4 * uint32_t(t), &tag)) return false;
            if (tag != nullptr && seen.insert(tag).second) list.tags.push_back(tag);
        }
        // A later record for the same asset replaces the earlier one.
        assets_.Insert(key, std::move(list));
    }
    return true;
}

const char* TagManager::Intern(const char* text) {
    if (const char* const* known = names_.Find(text)) return *known;
    const size_t length = std::strlen(text);
    auto copy = std::make_unique<char[]>(length + 1);
    std::memcpy(copy.get(), text, length + 1);
    const char* canonical = copy.get();
    texts_.push_back(std::move(copy));
    names_.Insert(canonical, canonical);
    return canonical;
}

void TagManager::CanonicaliseTags(std::vector<const char*>& texts, bool create) {
    size_t kept = 0;
    for (const char* text : texts) {
        if (text == nullptr) continue;
        if (const char* const* known = names_.Find(text)) {
            texts[kept++] = *known;
        } else if (create && text[0] != '\0') {
            texts[kept++] = Intern(text);
        }
    }
    texts.resize(kept);
}

bool TagManager::AddTags(int32_t index, AssetKind kind, std::vector<const char*> texts) {
    if (index < 0) return false;
    const AssetKey key = AssetKey_Make(index, kind);
    AssetTagList* list = assets_.Find(key);
    if (list == nullptr) list = assets_.Insert(key, AssetTagList{});
    if (list == nullptr) return false;
    CanonicaliseTags(texts, true);
    std::vector<const char*>& tags = list->tags;
    if (tags.capacity() < tags.size() + texts.size()) tags.reserve(tags.size() + texts.size());
    bool grew = false;
    for (const char* tag : texts) {
        if (Holds(tags, tag)) continue;
        tags.push_back(tag);
        grew = true;
    }
    return grew;
}

bool TagManager::RemoveTags(int32_t index, AssetKind kind, std::vector<const char*> texts) {
    if (index < 0) return false;
    AssetTagList* list = assets_.Find(AssetKey_Make(index, kind));
    if (list == nullptr) return false;
    CanonicaliseTags(texts, false);
    std::vector<const char*>& tags = list->tags;
    bool removed = false;
    for (const char* tag : texts) {
        auto found = std::find(tags.begin(), tags.end(), tag);
        if (found == tags.end()) continue;
        *found = tags.back();
        tags.pop_back();
        removed = true;
    }
    return removed;
}

bool TagManager::ClearTags(int32_t index, AssetKind kind) {
    if (index < 0) return false;
    AssetTagList* list = assets_.Find(AssetKey_Make(index, kind));
    if (list == nullptr) return false;
    list->tags.clear();
    return true;
}

bool TagManager::HasTags(int32_t index, AssetKind kind, std::vector<const char*> texts, bool all) {
    const AssetTagList* list = GetTags(index, kind);
    if (list == nullptr) return false;
    const size_t given = texts.size();
    CanonicaliseTags(texts, false);
    // A given tag that no asset carries anywhere decides all-mode at once.
    if (all && texts.size() < given) return false;
    if (texts.empty()) return all;
    for (const char* tag : texts) {
        const bool present = Holds(list->tags, tag);
        if (all && !present) return false;
        if (!all && present) return true;
    }
    return all;
}

const AssetTagList* TagManager::GetTags(int32_t index, AssetKind kind) {
    if (index < 0) return nullptr;
    return assets_.Find(AssetKey_Make(index, kind));
}

std::vector<TaggedAsset> TagManager::FindTagged(std::vector<const char*>& texts, AssetKind kind) {
    std::vector<TaggedAsset> found;
    CanonicaliseTags(texts, false);
    if (texts.empty()) return found;
    assets_.ForEach([&](AssetKey key, const AssetTagList& list) {
        const AssetKind entryKind = static_cast<AssetKind>(key >> 24);
        if (kind != -1 && entryKind != kind) return;
        if (HoldsAny(list.tags, texts)) found.push_back(TaggedAsset{static_cast<int32_t>(key & 0xFFFFFFu), entryKind});
    });
    return found;
}

std::vector<TaggedAsset> TagManager::GetAssetIds(std::vector<const char*> texts, AssetKind kind) {
    return FindTagged(texts, kind);
}

std::vector<const char*> TagManager::GetAssetNames(std::vector<const char*> texts) {
    std::vector<const char*> names;
    for (const TaggedAsset& asset : FindTagged(texts, -1)) {
        if (const char* name = Asset_GetName(asset.index, asset.kind)) names.push_back(name);
    }
    return names;
}

TagManager& Tags_Manager() {
    static TagManager manager;
    return manager;
}

void Tags_Reset() { Tags_Manager().Reset(); }

bool Tags_LoadChunk(const uint8_t* chunk, uint32_t size, GameDataFile& file) {
    ChunkReader reader(file, ChunkTag("TAGS"), chunk, size);
    return Tags_Manager().Load(reader);
}
