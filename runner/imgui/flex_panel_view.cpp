// The "FlexPanel" window: its JSON source, the rebuild of its tree through
// json-c and the node structs, and the scaled drawing of the laid-out tree.
#include "runner/imgui/flex_panel_view.h"

#include <imgui.h>
#include <json-c/json.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "runner/core/gc.h"
#include "runner/core/rvalue.h"
#include "runner/core/scoped_value.h"
#include "runner/lib/json.h"
#include "runner/vm/vnl_exception.h"

namespace {

// Shows a JSON description of a flex layout beside the tree it produces. An edit or a set source
// goes to Rebuild, which parses the text, turns it into a script value and applies that to the
// root node through the hooks. DrawTree then lays the root out and draws it, scaled down when it
// is larger than the column. The hooks are shared by all windows of this kind and have to be set
// before a tree can be built. The window keeps the root by its id and reports the last rebuild in
// error_, where an empty text means success.
FlexPanelViewHooks g_hooks;

// The window's first size.
constexpr float kFirstWidth = 500.0f;
constexpr float kFirstHeight = 400.0f;

// The tree's colours in order (0xAABBGGRR), one per node drawn.
constexpr ImU32 kPalette[] = {0xff808080, 0xff000080, 0xff008000, 0xff800000, 0xff008080,
                              0xff808000, 0xff800080, 0xffc0c0c0, 0xff0000c0, 0xff00c000,
                              0xffc00000, 0xff00c0c0, 0xffc0c000, 0xffc000c0};
constexpr ImU32 kOutline = 0xff000000;

// A panel with a header, two flexible rows and a bottom bar of four boxes.
constexpr char kDefaultSource[] =
    "{\r\n"
    "    \"width\": 250,\r\n"
    "    \"height\": 475,\r\n"
    "    \"padding\": 10,\r\n"
    "    \"nodes\": [\r\n"
    "        {\r\n"
    "            \"flex\": 1,\r\n"
    "            \"rowGap\": 10,\r\n"
    "            \"nodes\": [\r\n"
    "                { \"height\": 60 },\r\n"
    "                { \"flex\": 1, \"marginInline\": 10 },\r\n"
    "                { \"flex\": 2, \"marginInline\": 10 },\r\n"
    "                {\r\n"
    "                    \"position\": \"absolute\",\r\n"
    "                    \"width\": \"100%\",\r\n"
    "                    \"bottom\": 0,\r\n"
    "                    \"height\": 64,\r\n"
    "                    \"flexDirection\": \"row\",\r\n"
    "                    \"alignItems\": \"center\",\r\n"
    "                    \"justifyContent\": \"space-around\",\r\n"
    "                    \"nodes\": [\r\n"
    "                        { \"width\": 40, \"height\": 40 },\r\n"
    "                        { \"width\": 40, \"height\": 40 },\r\n"
    "                        { \"width\": 40, \"height\": 40 },\r\n"
    "                        { \"width\": 40, \"height\": 40 }\r\n"
    "                    ]\r\n"
    "                }\r\n"
    "            ]\r\n"
    "        }\r\n"
    "    ]\r\n"
    "}\r\n";

// A laid-out size that is not a number (a node never laid out) counts as 0.
float Finite(float value) {
    return std::isfinite(value) ? value : 0.0f;
}

// The largest right and bottom edge of the nodes below node, node's corner
// at (x, y).
void Extent(YGNodeRef node, float x, float y, float* right, float* bottom) {
    // Only the nodes below the first one count, so the root's own size does not enter into the
    // result. The caller has to start right and bottom at 0.
    const size_t count = YGNodeGetChildCount(node);
    for (size_t i = 0; i < count; ++i) {
        YGNodeRef child = YGNodeGetChild(node, i);
        // Yoga gives positions relative to the parent, so they add up on the way down: a child at
        // 10 with its own child at 220, 40 wide, reaches 270.
        const float left = x + Finite(YGNodeLayoutGetLeft(child));
        const float top = y + Finite(YGNodeLayoutGetTop(child));
        *right = std::max(*right, left + Finite(YGNodeLayoutGetWidth(child)));
        *bottom = std::max(*bottom, top + Finite(YGNodeLayoutGetHeight(child)));
        Extent(child, left, top, right, bottom);
    }
}

// Draws node and then its subtree, depth first, each in the next colour.
void DrawNode(ImDrawList* list, YGNodeRef node, ImVec2 parentCorner, float scale, int32_t* counter) {
    const ImVec2 corner(parentCorner.x + Finite(YGNodeLayoutGetLeft(node)) * scale,
                        parentCorner.y + Finite(YGNodeLayoutGetTop(node)) * scale);
    const ImVec2 far(corner.x + Finite(YGNodeLayoutGetWidth(node)) * scale,
                     corner.y + Finite(YGNodeLayoutGetHeight(node)) * scale);
    // The parent is filled before its children, so they lie on top of it. After the 14 colours of
    // the palette the 15th node starts again with the first.
    list->AddRectFilled(corner, far, kPalette[*counter % int32_t(std::size(kPalette))]);
    list->AddRect(corner, far, kOutline, 0.0f, 0, 1.0f);
    // The counter is shared by the whole recursion, so a node's colour depends on its place in the
    // depth-first order and stays the same from frame to frame.
    ++*counter;
    const size_t count = YGNodeGetChildCount(node);
    for (size_t i = 0; i < count; ++i) DrawNode(list, YGNodeGetChild(node, i), corner, scale, counter);
}

// The message of a script error raised while the tree was applied.
std::string ThrownText(const ScriptException& error) {
    const char* message = RValue_GetStringOrEmpty(ZQVNLException_Member(error.Value(), "message"));
    // The text must not be empty, because Draw shows "ok" for an empty error; an exception without
    // a message gets this one instead.
    return *message != '\0' ? message : "flexpanel data refused";
}

}  // namespace

void FlexPanelView_SetHooks(const FlexPanelViewHooks& hooks) {
    g_hooks = hooks;
}
const FlexPanelViewHooks& FlexPanelView_Hooks() {
    return g_hooks;
}

const char* FlexPanelView_DefaultSource() {
    return kDefaultSource;
}

VNFlexPanelView::VNFlexPanelView(const char* titleText, uint32_t bit)
    : VNDebugWindowBase(titleText, bit), source_(std::make_unique<char[]>(FLEXPANEL_VIEW_SOURCE_SIZE)) {
    // The copy below takes the whole literal with its terminator, so a default source that outgrew
    // the buffer has to stop the build.
    static_assert(sizeof kDefaultSource <= FLEXPANEL_VIEW_SOURCE_SIZE);
    std::memcpy(source_.get(), kDefaultSource, sizeof kDefaultSource);
}

YGNodeRef VNFlexPanelView::Root() const {
    // A negative id means that no root has been made yet. The node is looked up anew each time, so
    // no pointer to it is kept between frames.
    if (rootId_ < 0 || g_hooks.nodeById == nullptr) return nullptr;
    return g_hooks.nodeById(rootId_);
}

void VNFlexPanelView::SetSource(const char* text) {
    // Longer text is cut so that the terminator fits, and a cut source will usually fail to parse.
    const size_t length = std::min(std::strlen(text), size_t(sourceSize_ - 1));
    std::memcpy(source_.get(), text, length);
    source_[length] = '\0';
    Rebuild();
}

void VNFlexPanelView::Rebuild() {
    // Cleared before any return, so that a failed attempt is not repeated every frame and the
    // editor is drawn again.
    rebuild_ = false;
    error_.clear();
    const FlexPanelViewHooks& hooks = g_hooks;
    if (hooks.createNode == nullptr || hooks.nodeId == nullptr || hooks.structToNode == nullptr) return;
    YGNodeRef root = Root();
    if (root == nullptr) {
        root = hooks.createNode();
        if (root == nullptr) return;
        rootId_ = hooks.nodeId(root);
    }
    json_tokener_error parseError = json_tokener_success;
    json_object* parsed = json_tokener_parse_verbose(source_.get(), &parseError);
    // Both tests are needed: the JSON text "null" also parses to a null pointer, but without an
    // error.
    if (parsed == nullptr && parseError != json_tokener_success) {
        // The old tree stays.
        error_ = json_tokener_error_desc(parseError);
        return;
    }
    // The children the struct replaces are only detached: the ones left
    // without an owner afterwards are this window's to delete.
    std::vector<int32_t> oldChildren;
    // Ids are collected, not pointers, because applying the struct may remove nodes; each id is
    // looked up again before its node is used.
    for (size_t i = 0; i < YGNodeGetChildCount(root); ++i)
        oldChildren.push_back(hooks.nodeId(YGNodeGetChild(root, i)));
    try {
        ScopedValue scoped;
        JSON_ObjectToValue(&scoped.value, "", parsed);
        json_object_put(parsed);
        // Cleared once released, so that an error raised later by structToNode does not make the
        // handler release the object again. If the conversion itself raises, the pointer is still
        // set and is released there.
        parsed = nullptr;
        const ObjectContainerHold hold(RValue_Kind(&scoped.value) == VALUE_OBJECT ? scoped.value.obj : nullptr);
        if (!hooks.structToNode(root, &scoped.value))
            error_ = hooks.lastStyleError != nullptr ? hooks.lastStyleError() : "unknown flexpanel style key";
    } catch (const ScriptException& error) {
        if (parsed != nullptr) json_object_put(parsed);
        error_ = ThrownText(error);
    }
    if (hooks.deleteTree == nullptr || hooks.nodeById == nullptr) return;
    for (int32_t id : oldChildren) {
        YGNodeRef child = hooks.nodeById(id);
        // This also runs after an error. A former child that has an owner is in use in a tree and
        // is kept; the ones without an owner are deleted with all below them.
        if (child != nullptr && YGNodeGetOwner(child) == nullptr) hooks.deleteTree(child);
    }
}

void VNFlexPanelView::DrawTree(YGNodeRef root) {
    // The layout is worked out on every frame, before any position is read from the nodes.
    YGNodeCalculateLayout(root, FLEXPANEL_VIEW_LAYOUT_WIDTH, FLEXPANEL_VIEW_LAYOUT_HEIGHT, YGDirectionLTR);
    float right = 0.0f, bottom = 0.0f;
    Extent(root, 0.0f, 0.0f, &right, &bottom);
    const ImVec2 available = ImGui::GetContentRegionAvail();
    float scale = 1.0f;
    // Content that fits is never enlarged. A tree 500 wide in a column of 250 is drawn at half
    // size.
    if (right > available.x) scale = std::max(available.x, 0.0f) / right;
    if (bottom > available.y) scale *= std::max(available.y, 0.0f) / bottom;
    int32_t counter = 0;
    DrawNode(ImGui::GetWindowDrawList(), root, ImGui::GetCursorScreenPos(), scale, &counter);
}

void VNFlexPanelView::Draw() {
    ImGui::SetNextWindowSize(ImVec2(kFirstWidth, kFirstHeight), ImGuiCond_Once);
    if (ImGui::Begin("FlexPanel", &open)) {
        ImGui::Columns(2);
        ImGui::BeginGroup();
        bool changed = false;
        // While a rebuild is pending the editor is left out for that frame. ImGui keeps its own
        // copy of the text in an active input, and this makes it take up the buffer again.
        if (!rebuild_) {
            // One line of font height is left free below the editor for the status text.
            const float height = ImGui::GetContentRegionAvail().y - ImGui::GetFontSize();
            changed = ImGui::InputTextMultiline("##flexpanelsource", source_.get(), size_t(sourceSize_),
                                                ImVec2(-FLT_MIN, height), ImGuiInputTextFlags_AllowTabInput);
            DebugOverlay_RememberItemRect("##flexpanelsource");
        }
        // Rebuilding comes before the root is looked up, so the tree drawn on the right already
        // belongs to the text just typed.
        if (changed || rebuild_) Rebuild();
        ImGui::TextUnformatted(error_.empty() ? "ok" : error_.c_str());
        ImGui::EndGroup();
        ImGui::NextColumn();
        if (YGNodeRef root = Root()) DrawTree(root);
        ImGui::Columns(1);
    }
    EndWindow();
    // ImGui wants End after every Begin, even when Begin returned false for a collapsed window.
    ImGui::End();
}
