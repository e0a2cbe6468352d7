// Registration of the asset tag built-ins.
#pragma once

// Adds tag_get_asset_ids, tag_get_assets, asset_get_tags, asset_add_tags,
// asset_remove_tags, asset_has_tags, asset_has_any_tag and asset_clear_tags,
// in that order. Called at the end of the resource registration.
void Builtins_Tags_Register();
