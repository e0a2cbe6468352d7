// The "TextureGroup" window.
#include "runner/imgui/texture_group_view.h"

#include <imgui.h>
#include <strings.h>

#include <cstring>
#include <iterator>

#include "runner/gfx/texture_group.h"
#include "runner/gfx/texture_load_manager.h"

namespace {

// Draws the texture manager's switches and a table with a row for each texture group that is not
// internal. Draw grows the prefetch vector to the group capacity before it walks the indices, and
// DrawRow relies on that when it indexes the vector. A button press acts on the manager at once,
// in the middle of the walk. The prefetch choices and the list of shown groups stay in the window
// between frames.
constexpr float kFirstWidth = 500.0f;
constexpr float kFirstHeight = 400.0f;

// The status number is the index, so the order of the names has to follow the numbering of the
// group statuses.
const char* const kStatusNames[] = {"Unloaded", "Loading", "Loaded", "Fetched"};

}  // namespace

const char* TextureGroupView_StatusName(int32_t status) {
    // Both ends are checked before the number is used as an index: 3 gives "Fetched", while 4 and
    // -1 give "Unknown".
    if (status < 0 || status >= int32_t(std::size(kStatusNames))) return "Unknown";
    return kStatusNames[status];
}

bool TextureGroupView_IsInternal(const char* name) {
    const size_t prefix = std::strlen(TEXGROUP_INTERNAL_PREFIX);
    return name != nullptr && strncasecmp(name, TEXGROUP_INTERNAL_PREFIX, prefix) == 0;
}

VNTextureGroupView::VNTextureGroupView(const char* titleText, uint32_t bit) : VNDebugWindowBase(titleText, bit) {}

bool VNTextureGroupView::Prefetch(int32_t group) const {
    // A group beyond the vector counts as chosen, which agrees with the 1 that Draw gives each new
    // slot. The sign test comes first because a negative index would turn into a huge size_t.
    return group < 0 || size_t(group) >= prefetch_.size() || prefetch_[size_t(group)] != 0;
}

void VNTextureGroupView::DrawRow(int32_t group) {
    TextureGroup* record = TextureGroup_Get(group);
    // Leaves before the group is listed and before the ID is pushed, so a skipped group takes no
    // table row and the ID stack stays balanced.
    if (record == nullptr || TextureGroupView_IsInternal(record->name.c_str())) return;
    listed_.push_back(group);
    // The rows repeat the labels "prefetch", "Load" and "Unload". The group index on the ID stack
    // is what tells their widgets apart.
    ImGui::PushID(group);
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(record->name.c_str());
    const int32_t status = TextureGroup_GetStatus(group);
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(TextureGroupView_StatusName(status));
    ImGui::TableNextColumn();
    bool prefetch = prefetch_[size_t(group)] != 0;
    if (ImGui::Checkbox("prefetch", &prefetch)) prefetch_[size_t(group)] = prefetch ? 1 : 0;
    ImGui::TableNextColumn();
    TextureLoadManager* manager = TextureLoadManager::Get();
    // The status read above decides the button, so the text and the button of a row agree within a
    // frame. A group that is still loading gets neither button.
    if (manager != nullptr && status == TEXGROUP_STATUS_UNLOADED) {
        const bool load = ImGui::Button("Load");
        DebugOverlay_RememberItemRect("Load");
        if (load) manager->LoadGroup(group, prefetch, manager->async);
    } else if (manager != nullptr && (status == TEXGROUP_STATUS_LOADED || status == TEXGROUP_STATUS_FETCHED)) {
        const bool unload = ImGui::Button("Unload");
        DebugOverlay_RememberItemRect("Unload");
        if (unload) manager->UnloadGroup(group);
    }
    ImGui::PopID();
}

void VNTextureGroupView::Draw() {
    ImGui::SetNextWindowSize(ImVec2(kFirstWidth, kFirstHeight), ImGuiCond_Once);
    if (ImGui::Begin("TextureGroup", &open)) {
        listed_.clear();
        if (TextureLoadManager* manager = TextureLoadManager::Get()) {
            ImGui::Checkbox("Autoload textures", &manager->autoload);
            ImGui::Checkbox("Async textures", &manager->async);
            ImGui::Text("Default Sprite : %d", manager->defaultSprite);
        }
        const int32_t capacity = TextureGroup_Capacity();
        // The vector only grows, so choices already made survive a larger table, and new groups
        // start with prefetch on.
        if (prefetch_.size() < size_t(capacity)) prefetch_.resize(size_t(capacity), 1);
        constexpr ImGuiTableFlags kFlags = ImGuiTableFlags_Resizable | ImGuiTableFlags_Reorderable |
                                           ImGuiTableFlags_Hideable | ImGuiTableFlags_BordersV |
                                           ImGuiTableFlags_BordersOuterH | ImGuiTableFlags_SizingFixedFit;
        if (ImGui::BeginTable("Texture Groups", 4, kFlags)) {
            ImGui::TableSetupColumn("Name  ");
            ImGui::TableSetupColumn("Status");
            ImGui::TableSetupColumn("");
            ImGui::TableSetupColumn("");
            ImGui::TableHeadersRow();
            // A load or unload may change the table: each row looks its
            // group up again.
            for (int32_t group = 0; group < capacity && group < TextureGroup_Capacity(); ++group) DrawRow(group);
            ImGui::EndTable();
        }
    }
    EndWindow();
    // ImGui needs End after each Begin, even when Begin returned false for a collapsed window, so
    // this stays outside the if.
    ImGui::End();
}
