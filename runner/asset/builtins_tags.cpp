// Script-facing tag built-ins: they read the asset and tags arguments, check
// them with the runner's messages and hand the work to the tag manager.
#include "runner/asset/builtins_tags.h"

#include <optional>
#include <utility>
#include <vector>

#include "runner/asset/asset_lookup.h"
#include "runner/asset/builtins_resource.h"
#include "runner/asset/tag_manager.h"
#include "runner/core/arguments.h"
#include "runner/core/log.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_array.h"
#include "runner/vm/console.h"
#include "runner/vm/function_registry.h"

namespace {

using TagTexts = std::vector<const char*>;

// The tags argument at position: a string gives one text, an array the texts
// of its string elements (other elements are skipped). Anything else gives
// nothing, after a line on the debug console under the name given.
std::optional<TagTexts> Tags_ParseTagArgument(int argc, RValue* args, int32_t position, const char* name) {
    // An argument that was not passed falls through to the same message as one of the wrong type.
    if (position < argc) {
        const RValue& value = args[position];
        if (RValue_Kind(&value) == VALUE_STRING) return TagTexts{Arg_GetString(args, argc, position)};
        if (RValue_Kind(&value) == VALUE_ARRAY) {
            const ValueArray* record = value.arr;
            // This is the only array case that counts as a failure. An array whose block exists
            // but holds no strings gives an empty list instead, and the caller carries on with it.
            if (record == nullptr || record->items == nullptr) {
                // Positions count from 0 in the code and from 1 in the message, so position 1 is
                // reported as parameter 2.
                g_pDebugConsole->Output("%s: array parameter %d invalid\n", name, position + 1);
                return std::nullopt;
            }
            TagTexts texts;
            for (int32_t i = 0; i < record->length; ++i) {
                const RValue& element = record->items[i];
                if (RValue_Kind(&element) == VALUE_STRING && element.str != nullptr && element.str->text != nullptr) {
                    // Only the pointer is kept. The text still belongs to the script's array, so
                    // the list must be used while the arguments are alive.
                    texts.push_back(element.str->text);
                }
            }
            return texts;
        }
    }
    g_pDebugConsole->Output("%s: parameter %d should be string or array of strings\n", name, position + 1);
    return std::nullopt;
}

// Both members stay -1 for a name or reference that leads to no asset; ResolveAsset still reports
// success in that case.
struct ResolvedAsset {
    int32_t index = -1;
    AssetKind kind = -1;
};

// The checks shared by the asset built-ins: between minArgs and
// kindPosition + 1 arguments; the asset (argument 0) by name, by asset
// reference, or by index with the kind argument at kindPosition; a kind
// argument that agrees with a named or referenced asset. False after raising.
bool ResolveAsset(const char* name, int argc, RValue* args, int32_t minArgs, int32_t kindPosition,
                  ResolvedAsset* out) {
    // With minArgs 2 and kindPosition 2 the call takes two or three arguments; with 1 and 1 it
    // takes one or two. The test also makes the read of args[0] below valid, as minArgs is at
    // least 1 in every call here.
    if (argc < minArgs || argc > kindPosition + 1) {
        Core_RaiseError("%s() - wrong number of arguments", name);
        return false;
    }
    const bool kindGiven = argc > kindPosition;
    const uint32_t valueKind = RValue_Kind(&args[0]);
    const bool byName = valueKind == VALUE_STRING;
    const bool byRef = valueKind == VALUE_REF;
    // A bare number such as 4 could be an object, a sprite or a room, so it needs the kind
    // argument; names and references bring their own kind.
    if (!byName && !byRef && !kindGiven) {
        Core_RaiseError("%s() - asset type argument is required for numeric asset indexes", name);
        return false;
    }
    ResolvedAsset asset;
    if (byName || byRef) {
        AssetKind kind = -1;
        // Both lookups answer -1 and leave the kind alone when they find nothing.
        asset.index = byName ? Asset_FindByName(Arg_GetString(args, argc, 0), &kind) : Asset_FromRef(&args[0], &kind);
        // An asset that is not found raises no error. It goes on as index -1 with kind -1, and the
        // tag manager is asked about that pair.
        asset.kind = asset.index >= 0 ? kind : -1;
        if (asset.index < 0) asset.index = -1;
        // The optional kind is compared only for an asset that was found. Giving kind 1 with the
        // name of an object raises the error, while an unknown name passes with any kind.
        if (asset.index >= 0 && kindGiven) {
            const AssetKind given = Arg_GetInt32(args, argc, kindPosition);
            if (given != asset.kind) {
                const char* assetName = Asset_GetName(asset.index, asset.kind);
                Core_RaiseError("%s() - asset '%s' is a %s, but optional asset type argument specified a %s", name,
                                assetName != nullptr ? assetName : "<undefined>", Asset_KindName(asset.kind),
                                Asset_KindName(given));
                return false;
            }
        }
    } else {
        // Index and kind are taken as given; neither is checked against the asset tables here.
        asset.index = Arg_GetInt32(args, argc, 0);
        asset.kind = Arg_GetInt32(args, argc, kindPosition);
    }
    *out = asset;
    return true;
}

// asset_has_tags and asset_has_any_tag: whether the asset carries every
// (all) or any of the given tags.
void Tags_AssetHasTags(RValue& result, int argc, RValue* args, const char* name, bool all) {
    // Set before any check, so that each early return below leaves the answer 0.
    RValue_InitReal(&result, 0.0);
    ResolvedAsset asset;
    if (!ResolveAsset(name, argc, args, 2, 2, &asset)) return;
    std::optional<TagTexts> tags = Tags_ParseTagArgument(argc, args, 1, "asset_has_tag");
    if (!tags) return;
    // The list is handed over by move and must not be used after this call.
    const bool has = Tags_Manager().HasTags(asset.index, asset.kind, std::move(*tags), all);
    RValue_InitReal(&result, has ? 1.0 : 0.0);
}

void F_AssetHasTags(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Tags_AssetHasTags(result, argc, args, "asset_has_tags", true);
}

void F_AssetHasAnyTag(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Tags_AssetHasTags(result, argc, args, "asset_has_any_tag", false);
}

void F_AssetAddTags(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitReal(&result, 0.0);
    ResolvedAsset asset;
    if (!ResolveAsset("asset_add_tags", argc, args, 2, 2, &asset)) return;
    std::optional<TagTexts> tags = Tags_ParseTagArgument(argc, args, 1, "asset_add_tags");
    if (!tags) return;
    // The answer is the tag manager's own result, not a count of tags.
    const bool added = Tags_Manager().AddTags(asset.index, asset.kind, std::move(*tags));
    RValue_InitReal(&result, added ? 1.0 : 0.0);
}

void F_AssetRemoveTags(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitReal(&result, 0.0);
    ResolvedAsset asset;
    if (!ResolveAsset("asset_remove_tags", argc, args, 2, 2, &asset)) return;
    std::optional<TagTexts> tags = Tags_ParseTagArgument(argc, args, 1, "asset_remove_tags");
    if (!tags) return;
    const bool removed = Tags_Manager().RemoveTags(asset.index, asset.kind, std::move(*tags));
    RValue_InitReal(&result, removed ? 1.0 : 0.0);
}

void F_AssetClearTags(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitReal(&result, 0.0);
    ResolvedAsset asset;
    // There is no tags argument, so the optional kind sits at position 1 instead of 2.
    if (!ResolveAsset("asset_clear_tags", argc, args, 1, 1, &asset)) return;
    RValue_InitReal(&result, Tags_Manager().ClearTags(asset.index, asset.kind) ? 1.0 : 0.0);
}

// Makes result a new array of new strings holding the texts.
void StringArray(RValue& result, const TagTexts& texts) {
    // Takes the length from the list and lets Value_SetString fill each element in place, so an
    // empty list ends as an empty array.
    RValue* items = Builtin_NewArray(result, static_cast<int32_t>(texts.size()));
    if (items == nullptr) return;
    for (size_t i = 0; i < texts.size(); ++i) Value_SetString(&items[i], texts[i]);
}

void F_AssetGetTags(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    ResolvedAsset asset;
    const AssetTagList* list = nullptr;
    // The list stays null when the arguments were refused, and a null answer from GetTags is
    // treated the same way: the script receives an empty array in both cases.
    if (ResolveAsset("asset_get_tags", argc, args, 1, 1, &asset)) list = Tags_Manager().GetTags(asset.index, asset.kind);
    StringArray(result, list != nullptr ? list->tags : TagTexts{});
}

void F_TagGetAssetIds(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Checked before anything is read. The result is still made an array, so it has the same type
    // after an error as after a search.
    if (argc != 2) {
        Core_RaiseError("tag_get_asset_ids() - wrong number of arguments");
        Builtin_NewArray(result, 0);
        return;
    }
    std::optional<TagTexts> tags = Tags_ParseTagArgument(argc, args, 0, "tag_get_asset_ids");
    const AssetKind kind = Arg_GetInt32(args, argc, 1);
    std::vector<TaggedAsset> found;
    // A tags argument that could not be parsed skips the search, and found stays empty, which
    // leads to an empty array below.
    if (tags) found = Tags_Manager().GetAssetIds(std::move(*tags), kind);
    RValue* items = Builtin_NewArray(result, static_cast<int32_t>(found.size()));
    if (items == nullptr) return;
    // Each reference takes the asset's own kind, which is the kind asked for
    // unless that is -1 (every kind).
    for (size_t i = 0; i < found.size(); ++i) Asset_InitRef(&items[i], found[i].index, found[i].kind);
}

void F_TagGetAssets(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc != 1) {
        Core_RaiseError("tag_get_assets() - wrong number of arguments");
        Builtin_NewArray(result, 0);
        return;
    }
    std::optional<TagTexts> tags = Tags_ParseTagArgument(argc, args, 0, "tag_get_assets");
    // A tags argument that could not be parsed gives an empty array, as in tag_get_asset_ids.
    StringArray(result, tags ? Tags_Manager().GetAssetNames(std::move(*tags)) : TagTexts{});
}

using BuiltinEntry = BuiltinRow;

}  // namespace

static const BuiltinEntry kTagBuiltins[] = {
    {"tag_get_asset_ids", 2, F_TagGetAssetIds},
    {"tag_get_assets", 1, F_TagGetAssets},
    {"asset_get_tags", 1, F_AssetGetTags},
    {"asset_add_tags", 2, F_AssetAddTags},
    {"asset_remove_tags", 2, F_AssetRemoveTags},
    {"asset_has_tags", 2, F_AssetHasTags},
    {"asset_has_any_tag", 2, F_AssetHasAnyTag},
    {"asset_clear_tags", 1, F_AssetClearTags},
};

// Called by Builtins_Resource_Register after its own rows, which places these names last in the
// family.
void Builtins_Tags_Register() {
    for (const BuiltinEntry& entry : kTagBuiltins) Function_Add(entry.name, entry.function, entry.argc);
}
