// Drawing the debug views with ImGui: each view a window, each section a
// collapsing header with Copy and Paste, and the controls in one or two
// columns, reading their references every frame and writing back changes.
// Reads never raise: an unreadable reference draws its widget disabled.
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "runner/core/reference.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_array.h"
#include "runner/core/value_string.h"
#include "runner/core/value_convert.h"
#include "runner/core/value_ops.h"
#include "runner/gfx/texture_table.h"
#include "runner/imgui/debug_ref.h"
#include "runner/imgui/debug_views.h"
#include "runner/net/async_queue.h"
#include "runner/sprite/sprite.h"
#include "runner/vm/vm_call.h"
#include "runner/vm/vnl_exception.h"

namespace {

// Each frame DebugViews_Draw walks the views, each view its sections, and each section its
// controls. A control reads its reference into a Read, shows the value in an ImGui widget, keeps
// the widget's rectangle for tests, and writes back through Write only when the widget reports a
// change. Nothing is cached between frames that the next read does not replace, so the references
// stay the one source of the values. Controls with layout 0 rely on the section having set two
// columns: they fill the label column, then the widget column, and step on to the next row.
constexpr const char* kUnreadable = "Unable to evaluate";
// Where the section's Copy and Paste buttons sit, left of the content's
// right edge, and their size.
constexpr float kCopyOffset = 122.0f;
constexpr float kPasteOffset = 60.0f;
// With these numbers Copy spans 122 to 62 units left of the edge and Paste 60 to 0, which leaves a
// gap of 2. A change to the width needs both offsets changed with it.
const ImVec2 kCopyPasteSize(60.0f, 20.0f);
// The combo box shows this many items before it scrolls.
constexpr int kComboItems = 4;

// A value read through a reference, released at the end of the scope.
struct Read {
    explicit Read(const DbgRef* ref) {
        // The value is set before anything can return, because the destructor frees it on every
        // path, a null reference included.
        RValue_InitUndefined(&value);
        if (ref == nullptr) return;
        try {
            ok = DbgRef_Get(ref, &value);
        } catch (const ScriptException&) {
            // An accessor's script code failed: the row is unreadable.
            RValue_FreeIfCounted(&value);
            // The value was just freed, so it is made undefined again; otherwise the destructor
            // would free the same contents a second time.
            RValue_InitUndefined(&value);
            ok = false;
        }
    }
    ~Read() { RValue_FreeIfCounted(&value); }
    // A copy would release the same counted value twice, so a Read stays in the scope that made
    // it.
    Read(const Read&) = delete;
    Read& operator=(const Read&) = delete;

    RValue value;
    bool ok = false;
};

// The value stays the caller's: one that holds a counted value, such as the string in
// DBGTextInput::WriteBack, has to free it after this returns.
void Write(const DbgRef* ref, const RValue* value) {
    try {
        DbgRef_Set(ref, value);
    } catch (const ScriptException&) {
        // The error was reported where it was raised; the frame goes on.
    }
}
void WriteReal(const DbgRef* ref, double real) {
    RValue value;
    RValue_InitReal(&value, real);
    Write(ref, &value);
}

bool IsNumeric(const RValue* value) {
    // References to assets or instances count as numbers here, since AsReal turns them into their
    // index; a slider or a sprite control can therefore be bound to one.
    return RValue_IsNumber(value) || RValue_Kind(value) == VALUE_REF;
}
double AsReal(const RValue* value) {
    // The reference kind is taken first, so it gives its index and never reaches RValue_ToReal.
    // Values that are not numeric give 0.
    if (RValue_Kind(value) == VALUE_REF) return RValue_RefIndex(value);
    return IsNumeric(value) ? RValue_ToReal(value) : 0.0;
}

// A double in single precision; past the float range, the infinity of its
// sign (the conversion is undefined there).
float ToSingle(double value) {
    if (std::isnan(value)) return NAN;
    if (value > FLT_MAX) return INFINITY;
    if (value < -FLT_MAX) return -INFINITY;
    return float(value);
}

// ImGui reports the rectangle of the last item submitted, so this has to run right after the
// widget and before another item is drawn.
void KeepRect(DbgRect* rect, bool disabled = false) {
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    *rect = {min.x, min.y, max.x, max.y, true, disabled};
}

// The widget id of a control: "##" and its address.
struct WidgetId {
    // ImGui shows no text from "##" on but still hashes it, so the widget gets an id without a
    // visible label; the label is already in the left column.
    explicit WidgetId(const void* control) { std::snprintf(text, sizeof text, "##%p", control); }
    char text[32];
};

// Fills the left cell and moves to the right one. A caller must end its row with its own
// NextColumn, on early returns too, or the labels and widgets after it swap sides.
void LabelColumn(const std::string& label) {
    ImGui::TextUnformatted(label.c_str());
    ImGui::NextColumn();
}

// This ImGui asserts on slider ranges past half the type's range.
float SliderBound(float value) {
    // The test is negated so that NaN, for which every comparison is false, also lands here and
    // becomes 0. Minus infinity from ToSingle becomes -FLT_MAX / 2.
    if (!(value >= -FLT_MAX / 2)) return std::isnan(value) ? 0.0f : -FLT_MAX / 2;
    return value > FLT_MAX / 2 ? FLT_MAX / 2 : value;
}
int32_t SliderLow(int32_t value) {
    return value < INT32_MIN / 2 ? INT32_MIN / 2 : value;
}
int32_t SliderHigh(int32_t value) {
    return value > INT32_MAX / 2 ? INT32_MAX / 2 : value;
}

// Frame f of n frames as a non-negative remainder.
int32_t WrapFrame(int32_t frame, int32_t count) {
    // C++ remainders take the sign of the dividend: with 4 frames, frame 5 gives 1, while frame -1
    // gives -1 and is moved up to 3. The count must be above zero, which ReadSpriteFrame checks
    // before it calls.
    const int64_t wrapped = int64_t(frame) % count;
    return int32_t(wrapped < 0 ? wrapped + count : wrapped);
}

// The sprite and the frame's page entry two references name; null when
// either cannot be read or the sprite has no such frame.
struct SpriteFrame {
    CSprite* sprite = nullptr;
    TexturePageEntry* entry = nullptr;
    TextureEntry* texture = nullptr;
    int32_t frame = 0;
};
// Both references are read and checked before the sprite is looked up. The Read values end with
// this function; what goes out is the sprite, the wrapped frame number, and the page entry and
// texture found from them.
bool ReadSpriteFrame(const DbgRef* spriteRef, const DbgRef* frameRef, SpriteFrame* out) {
    Read sprite(spriteRef);
    Read frame(frameRef);
    if (!sprite.ok || !frame.ok || !IsNumeric(&sprite.value) || !IsNumeric(&frame.value)) return false;
    out->sprite = Sprite_Get(Real_TruncateToInt32(AsReal(&sprite.value)));
    if (out->sprite == nullptr || out->sprite->frameCount <= 0) return false;
    out->frame = WrapFrame(Real_TruncateToInt32(AsReal(&frame.value)), out->sprite->frameCount);
    out->entry = out->sprite->GetTPE(out->frame);
    // A sprite without a page entry for the frame still returns true, so callers have to test
    // entry themselves before using it.
    if (out->entry == nullptr) return true;
    out->texture = GR_Texture_Get(out->entry->textureId, false, false, false, false);
    return true;
}

// The entry's texture coordinates of a rectangle inside its page image.
void EntryUV(const SpriteFrame& frame, float x, float y, float width, float height, ImVec2* uv0, ImVec2* uv1) {
    // The entry must not be null here, but the texture may be: the texel size is then 0 and both
    // corners become (0, 0). With a texel width of 1/256, a sourceX of 64 and a width of 32, u
    // runs from 0.25 to 0.375.
    const float texelWidth = frame.texture != nullptr ? frame.texture->texelWidth : 0.0f;
    const float texelHeight = frame.texture != nullptr ? frame.texture->texelHeight : 0.0f;
    *uv0 = ImVec2((frame.entry->sourceX + x) * texelWidth, (frame.entry->sourceY + y) * texelHeight);
    *uv1 = ImVec2((frame.entry->sourceX + x + width) * texelWidth, (frame.entry->sourceY + y + height) * texelHeight);
}

ImTextureID TextureOf(const SpriteFrame& frame) {
    return frame.texture != nullptr ? static_cast<ImTextureID>(frame.texture->texture) : nullptr;
}

// ImGui calls this for the items it needs. The pointer handed back is into the control's own
// names, so that vector must not change while the combo is being drawn.
bool ComboItem(void* data, int index, const char** text) {
    const auto* names = static_cast<const std::vector<std::string>*>(data);
    *text = (*names)[size_t(index)].c_str();
    return true;
}

}  // namespace

void DebugViews_Draw() {
    // The loop reads next after Draw has run, and drawing can run script code that deletes this
    // very view; the walk keeps its memory until the loop is over.
    DebugViewsWalk walk;
    for (DBGView* view = DebugViews_List().first; view != nullptr; view = static_cast<DBGView*>(view->next)) {
        ImGui::PushID(view->id);
        view->Draw();
        ImGui::PopID();
    }
}

void DebugViews_MenuItems() {
    for (DBGView* view = DebugViews_List().first; view != nullptr; view = static_cast<DBGView*>(view->next)) {
        ImGui::PushID(view->id);
        // ImGui flips the flag in place, so a view closed by its window's close button is brought
        // back here.
        ImGui::MenuItem(view->name.c_str(), nullptr, &view->visible);
        ImGui::PopID();
    }
}

void DBGView::Draw() {
    if (!visible) return;
    // A position of (-1, -1) leaves the placing to ImGui. Position and size apply once only, so
    // that moving or resizing the window by hand is not undone on the next frame.
    if (x != -1 || y != -1) ImGui::SetNextWindowPos(ImVec2(float(x), float(y)), ImGuiCond_Once);
    ImGui::SetNextWindowSize(ImVec2(float(width), float(height)), ImGuiCond_Once);
    // The collapsed field is forced on the window every frame, so a change made to it in code
    // takes effect; the user's own collapsing is read back after Begin.
    ImGui::SetNextWindowCollapsed(collapsed, ImGuiCond_Always);
    char title[256];
    // Window names ignore the pushed ids, so the address keeps two views of the same name apart.
    // The name is cut at 200 bytes, so that the address after it still fits in the 256 byte
    // buffer.
    std::snprintf(title, sizeof title, "%.200s##%p", name.c_str(), static_cast<void*>(this));
    if (ImGui::Begin(title, &visible)) {
        ImGui::BeginChild("##Sections");
        for (DBGSection* section = firstSection; section != nullptr;
             section = static_cast<DBGSection*>(section->next)) {
            // Each section uses the same "Copy##foo" and "Paste##foo" labels, and section names
            // may repeat; the pushed id is what tells them apart.
            ImGui::PushID(section->id);
            section->Draw();
            ImGui::PopID();
        }
        // EndChild belongs to the BeginChild in this block, while End below must be called
        // whatever Begin returned.
        ImGui::EndChild();
    }
    // This asks about the current window, so it has to come before End.
    collapsed = ImGui::IsWindowCollapsed();
    ImGui::End();
}

void DBGSection::Draw() {
    const bool open =
        // Copy and Paste sit on the header's line: the header lets them
        // take the clicks over it.
        ImGui::CollapsingHeader(name.c_str(), ImGuiTreeNodeFlags_AllowItemOverlap |
                                                  (openAtFirst != 0 ? ImGuiTreeNodeFlags_DefaultOpen : 0));
    const float right = ImGui::GetWindowContentRegionMax().x;
    ImGui::SameLine(right - kCopyOffset);
    // The buttons come before the test of the open header, so a closed section can still be copied
    // and pasted.
    if (ImGui::Button("Copy##foo", kCopyPasteSize)) Copy();
    KeepRect(&copyRect);
    ImGui::SameLine(right - kPasteOffset);
    // Pasting happens before the controls are drawn; since they read their references afresh, they
    // show the pasted values in the same frame.
    if (ImGui::Button("Paste##foo", kCopyPasteSize)) Paste();
    KeepRect(&pasteRect);
    if (!open) return;
    int32_t layoutNow = 1;
    for (DBGControl* control = firstControl; control != nullptr; control = control->next) {
        // The columns are only set up again when the layout changes. For layouts 1, 0, 0, 1 the
        // second control starts two columns, the third goes on in them as the next row, and the
        // fourth returns to one.
        if (control->layout != layoutNow) {
            layoutNow = control->layout;
            ImGui::Columns(layoutNow == 0 ? 2 : 1, nullptr, false);
        }
        ImGui::PushID(control->id);
        control->Draw();
        ImGui::PopID();
    }
    // A section that ends in two columns would otherwise pass them on to the header of the next
    // one.
    if (layoutNow != 1) ImGui::Columns(1);
}

void DBGSameLine::Draw() {
    ImGui::SameLine();
}

void DBGWatch::Draw() {
    LabelColumn(label);
    Read read(ref);
    // The string made here lives until the end of the whole statement, so its c_str stays valid
    // during the call. TextUnformatted also leaves any percent signs in the value as they are.
    ImGui::TextUnformatted(read.ok ? RValue_TextString(&read.value).c_str() : kUnreadable);
    KeepRect(&rect, !read.ok);
    ImGui::NextColumn();
}

void DBGText::Draw() {
    // Without a reference the label itself is the text; with one, the value replaces it.
    if (ref == nullptr) {
        ImGui::TextUnformatted(label.c_str());
    } else {
        Read read(ref);
        ImGui::TextUnformatted(read.ok ? RValue_TextString(&read.value).c_str() : kUnreadable);
    }
    KeepRect(&rect);
}

// This ImGui has no separator text: the text at the alignment across the
// content width, with a separator line on each side.
void DBGTextSeparator::Draw() {
    std::string text = label;
    if (ref != nullptr) {
        Read read(ref);
        text = read.ok ? RValue_TextString(&read.value) : kUnreadable;
    }
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 size = ImGui::CalcTextSize(text.c_str());
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    // The alignment shares out the free width: with a width of 200, a text of 40 and alignment 0.5
    // the text starts 80 units in. A text wider than the content has no free width and starts at
    // the left edge.
    const float textX = origin.x + std::fmax(0.0f, width - size.x) * alignment;
    const float lineY = origin.y + style.FramePadding.y + size.y * 0.5f;
    const float gap = style.ItemSpacing.x;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImU32 lineColour = ImGui::GetColorU32(ImGuiCol_Separator);
    // A side's line is drawn only when some length is left for it, so with alignment 0 there is
    // none on the left.
    if (textX - gap > origin.x) draw->AddLine(ImVec2(origin.x, lineY), ImVec2(textX - gap, lineY), lineColour);
    if (textX + size.x + gap < origin.x + width) {
        draw->AddLine(ImVec2(textX + size.x + gap, lineY), ImVec2(origin.x + width, lineY), lineColour);
    }
    draw->AddText(ImVec2(textX, origin.y + style.FramePadding.y), ImGui::GetColorU32(ImGuiCol_Text), text.c_str());
    // Drawing through the draw list does not move ImGui's cursor. The dummy item takes up the
    // row's space and gives KeepRect an item to measure.
    ImGui::Dummy(ImVec2(width, size.y + style.FramePadding.y * 2));
    KeepRect(&rect);
}

DbgSliderRange DBGSlider::Range() const {
    DbgSliderRange range;
    // A negative step, the default of -1, means a continuous slider.
    if (step < 0) {
        range.minimum = ToSingle(minimum);
        range.maximum = ToSingle(maximum);
        return range;
    }
    range.stepped = true;
    // Positions count whole steps from the minimum: 0 to 10 in steps of 2.5 gives the positions 0
    // to 4.
    range.high = Real_TruncateToInt32((maximum - minimum) / step);
    return range;
}

double DBGSlider::StepValue(int32_t position) const {
    // The inverse of the position worked out in Draw: with minimum 0 and step 2.5, position 3
    // gives 7.5.
    return ToSingle(double(position) * step + minimum);
}

void DBGSlider::Draw() {
    LabelColumn(label);
    Read read(ref);
    const bool ok = read.ok && IsNumeric(&read.value);
    const double value = ok ? AsReal(&read.value) : 0.0;
    // The widget edits a float, so a changed value is written back with single precision even when
    // the reference held a double.
    float single = ToSingle(value);
    const WidgetId widget(this);
    const DbgSliderRange range = Range();
    ImGui::BeginDisabled(!ok);
    if (!range.stepped) {
        if (ImGui::SliderFloat(widget.text, &single, SliderBound(range.minimum), SliderBound(range.maximum), "%.3f")) {
            WriteReal(ref, single);
        }
    } else {
        // A value between two steps falls to the one nearer the minimum: with minimum 0 and step
        // 2.5, a value of 8 is position 3. The reference keeps its 8 until the slider is moved.
        int position = Real_TruncateToInt32((double(single) - minimum) / step);
        char text[64];
        std::snprintf(text, sizeof text, "%.3f", double(single));
        // The finished text is passed as the format, so the slider shows the value itself and not
        // its position. It holds no percent sign for ImGui to expand.
        if (ImGui::SliderInt(widget.text, &position, SliderLow(range.low), SliderHigh(range.high), text)) {
            WriteReal(ref, StepValue(position));
        }
    }
    KeepRect(&rect, !ok);
    ImGui::EndDisabled();
    ImGui::NextColumn();
}

DbgSliderRange DBGSliderInt::Range() const {
    DbgSliderRange range;
    if (step < 0) {
        range.low = Real_TruncateToInt32(minimum);
        range.high = Real_TruncateToInt32(maximum);
        return range;
    }
    range.stepped = true;
    range.high = Real_TruncateToInt32((maximum - minimum) / step);
    return range;
}

double DBGSliderInt::StepValue(int32_t position) const {
    // Minimum and offset are truncated apart: with minimum 10, step 2.5 and position 3 the offset
    // 7.5 becomes 7 and the result is 17. The sum is made in 64 bits, so it cannot overflow int32.
    return double(int64_t(Real_TruncateToInt32(minimum)) + Real_TruncateToInt32(double(position) * step));
}

void DBGSliderInt::Draw() {
    LabelColumn(label);
    Read read(ref);
    const bool ok = read.ok && IsNumeric(&read.value);
    int value = ok ? Real_TruncateToInt32(AsReal(&read.value)) : 0;
    const WidgetId widget(this);
    const DbgSliderRange range = Range();
    ImGui::BeginDisabled(!ok);
    if (!range.stepped) {
        if (ImGui::SliderInt(widget.text, &value, SliderLow(range.low), SliderHigh(range.high), "%d")) {
            WriteReal(ref, value);
        }
    } else {
        // The position comes from the value already truncated to an integer, which is also the
        // number shown on the slider.
        int position = Real_TruncateToInt32((double(value) - minimum) / step);
        char text[32];
        std::snprintf(text, sizeof text, "%d", value);
        if (ImGui::SliderInt(widget.text, &position, SliderLow(range.low), SliderHigh(range.high), text)) {
            WriteReal(ref, StepValue(position));
        }
    }
    KeepRect(&rect, !ok);
    ImGui::EndDisabled();
    ImGui::NextColumn();
}

int32_t DBGDropDown::CurrentItem() const {
    Read read(ref);
    if (!read.ok) return 0;
    // Without an array of values the items are the integers in numbers, so only a numeric value
    // can match one. The first match wins.
    if (RValue_Kind(&values) != VALUE_ARRAY) {
        if (!IsNumeric(&read.value)) return 0;
        const double value = AsReal(&read.value);
        for (size_t i = 0; i < numbers.size(); ++i) {
            if (double(numbers[i]) == value) return int32_t(i);
        }
        return 0;
    }
    for (int32_t i = 0; i < itemCount; ++i) {
        const RValue* item = Array_GetElement(&values, i);
        try {
            // Items may be of any kind, and comparing can raise a script error; such an item
            // counts as no match and the search goes on.
            if (item != nullptr && RValue_Compare(item, &read.value, Math_Epsilon, false) == 0) return i;
        } catch (const ScriptException&) {
        }
    }
    return 0;
}

void DBGDropDown::Choose(int32_t item) {
    if (item < 0 || item >= itemCount) return;
    if (RValue_Kind(&values) != VALUE_ARRAY) {
        // Here numbers must hold an entry for every item, since only itemCount bounds the index.
        WriteReal(ref, double(numbers[size_t(item)]));
    } else if (const RValue* value = Array_GetElement(&values, item)) {
        Write(ref, value);
    }
}

void DBGDropDown::Draw() {
    LabelColumn(label);
    Read read(ref);
    // ImGui changes this local copy, and Choose turns the picked index back into the item's value.
    int current = CurrentItem();
    const WidgetId widget(this);
    ImGui::BeginDisabled(!read.ok);
    if (itemCount > 0 &&
        ImGui::Combo(widget.text, &current, ComboItem, &names, itemCount, kComboItems)) {
        Choose(current);
    }
    KeepRect(&rect, !read.ok);
    ImGui::EndDisabled();
    ImGui::NextColumn();
}

void DBGButton::Draw() {
    Read read(ref);
    const bool callable = read.ok && RValue_IsCallable(&read.value);
    ImGui::BeginDisabled(!callable);
    if (ImGui::Button(label.c_str(), ImVec2(width, height)) && callable) {
        RValue argument;
        RValue_InitReal(&argument, 0.0);
        // The call is queued with a single real 0 as its argument, not made from inside the
        // drawing.
        DeferredCall_Queue(&read.value, &argument);
    }
    KeepRect(&rect, !callable);
    ImGui::EndDisabled();
}

void DBGTextInput::WriteBack() {
    RValue value;
    bool failed = false;
    if (valueType == 2) {
        // The whole buffer is converted at each edit, so the reference follows the typing and not
        // only the final text.
        RValue_InitInt64(&value, String_ToInt64(buffer, false, &failed));
    } else if (valueType == 3) {
        RValue_InitReal(&value, String_ToReal(buffer, false, &failed));
    } else {
        RValue_InitUndefined(&value);
        Value_SetString(&value, buffer);
    }
    Write(ref, &value);
    RValue_FreeIfCounted(&value);
}

void DBGTextInput::Draw() {
    LabelColumn(label);
    Read read(ref);
    const std::string text = !read.ok                                ? std::string()
                             : RValue_Kind(&read.value) == VALUE_UNSET ? std::string("unset")
                                                                     : RValue_TextString(&read.value);
    // Text longer than the buffer is cut to 1023 bytes, which leaves room for the terminator.
    const size_t length = std::min(text.size(), size_t(bufferSize - 1));
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    const WidgetId widget(this);
    ImGui::BeginDisabled(!read.ok);
    // The buffer is refilled from the reference every frame. Typing survives this because ImGui
    // edits its own copy while the field is active.
    if (ImGui::InputText(widget.text, buffer, size_t(bufferSize - 1))) WriteBack();
    KeepRect(&rect, !read.ok);
    ImGui::EndDisabled();
    ImGui::NextColumn();
}

void DBGCheckBox::Draw() {
    LabelColumn(label);
    Read read(ref);
    const bool ok = read.ok && IsNumeric(&read.value);
    // An unreadable or non-numeric value shows as unchecked; the check of ok keeps RValue_ToBool
    // from being asked about it.
    state = ok && RValue_ToBool(&read.value);
    const WidgetId widget(this);
    ImGui::BeginDisabled(!ok);
    if (ImGui::Checkbox(widget.text, &state)) {
        RValue value;
        RValue_InitBool(&value, state);
        Write(ref, &value);
    }
    KeepRect(&rect, !ok);
    ImGui::EndDisabled();
    ImGui::NextColumn();
}

void DBGColour::Draw() {
    LabelColumn(label);
    Read read(ref);
    const bool ok = read.ok && IsNumeric(&read.value);
    // The colour's bits: a real past the int32 range keeps its low 32 bits.
    const uint32_t colour =
        ok ? uint32_t(uint64_t(Real_TruncateToInt64(AsReal(&read.value))) & 0xffffffffu) : 0xffffffffu;
    // The lowest byte is the first channel, red, and the highest is alpha: 0xff0000ff is opaque
    // red.
    float channels[4] = {float(colour & 0xff) / 255.0f, float((colour >> 8) & 0xff) / 255.0f,
                         float((colour >> 16) & 0xff) / 255.0f, float(colour >> 24) / 255.0f};
    const WidgetId widget(this);
    ImGui::BeginDisabled(!ok);
    if (ImGui::ColorEdit4(widget.text, channels)) {
        uint32_t packed = 0;
        for (int channel = 0; channel < 4; ++channel) {
            const float clamped = std::fmin(std::fmax(channels[channel], 0.0f), 1.0f);
            // Clamping keeps every channel within its own 8 bits. The conversion cuts the fraction
            // off, so 0.5 becomes 127.
            packed |= uint32_t(clamped * 255.0f) << (8 * channel);
        }
        RValue value;
        // A 64-bit integer keeps colours with a high alpha positive: 0xff000000 is written as
        // 4278190080.
        RValue_InitInt64(&value, int64_t(packed));
        Write(ref, &value);
    }
    KeepRect(&rect, !ok);
    ImGui::EndDisabled();
    ImGui::NextColumn();
}

void DBGSprite::Draw() {
    LabelColumn(label);
    SpriteFrame frame;
    // A frame that cannot be shown still submits an empty item and ends its row, so the columns
    // below stay in step. The width test also guards the division by targetWidth further down.
    if (!ReadSpriteFrame(spriteRef, frameRef, &frame) || frame.entry == nullptr ||
        frame.entry->targetWidth <= 0) {
        ImGui::BeginDisabled();
        ImGui::TextUnformatted("");
        KeepRect(&rect, true);
        ImGui::EndDisabled();
        ImGui::NextColumn();
        return;
    }
    ImGui::Text("%s - frame %d/%d", frame.sprite->name != nullptr ? frame.sprite->name : "", frame.frame,
                frame.sprite->frameCount);
    const TexturePageEntry& entry = *frame.entry;
    const int32_t shownWidth = width > 0 ? width : entry.targetWidth;
    // Without a height of its own the image keeps the frame's proportions: a 64 by 32 frame shown
    // 128 wide becomes 64 high. The product is made in 64 bits before the division.
    const int32_t shownHeight =
        height > 0 ? height : int32_t(int64_t(entry.targetHeight) * shownWidth / entry.targetWidth);
    const ImVec2 start = ImGui::GetCursorPos();
    ImGui::SetCursorPos(ImVec2(start.x + entry.targetX, start.y + entry.targetY));
    ImVec2 uv0, uv1;
    EntryUV(frame, 0, 0, entry.sourceWidth, entry.sourceHeight, &uv0, &uv1);
    ImGui::Image(TextureOf(frame), ImVec2(float(shownWidth), float(shownHeight)), uv0, uv1);
    KeepRect(&rect);
    ImGui::SetCursorPos(ImVec2(start.x + float(shownWidth), start.y + float(shownHeight)));
    ImGui::NextColumn();
}

void DBGSpriteButton::Draw() {
    if (functionRef == nullptr || spriteRef == nullptr || frameRef == nullptr) return;
    Read function(functionRef);
    SpriteFrame frame;
    // Unlike DBGSprite, the button draws nothing at all when a reference is unusable; it has
    // layout 1, so there is no column to step past.
    if (!function.ok || !RValue_IsCallable(&function.value) || !ReadSpriteFrame(spriteRef, frameRef, &frame) ||
        frame.entry == nullptr || frame.entry->targetWidth <= 0 || frame.entry->targetHeight <= 0) {
        return;
    }
    const TexturePageEntry& entry = *frame.entry;
    const int32_t frameWidth = entry.targetWidth;
    const int32_t frameHeight = entry.targetHeight;
    const int32_t shownWidth = width > 0 ? width : frameWidth;
    const int32_t shownHeight = height > 0 ? height : int32_t(int64_t(frameHeight) * shownWidth / frameWidth);
    // The region is cut at the frame's right and bottom edges (to nothing
    // when it starts past them).
    int64_t partWidth = regionWidth > 0 ? regionWidth : frameWidth;
    // In a frame 64 wide, a region of 32 from x 48 would end at 80 and is cut to 16; one from x 80
    // is cut to 0.
    if (regionX + partWidth > frameWidth) partWidth = std::max<int64_t>(0, int64_t(frameWidth) - regionX);
    int64_t partHeight = regionHeight > 0 ? regionHeight : frameHeight;
    if (regionY + partHeight > frameHeight) partHeight = std::max<int64_t>(0, int64_t(frameHeight) - regionY);
    const ImVec2 start = ImGui::GetCursorPos();
    float moveX = 0, moveY = 0;
    if (regionX <= frameWidth) moveX = float(entry.targetX + regionX);
    if (regionY <= frameHeight) moveY = float(entry.targetY + regionY);
    ImGui::SetCursorPos(ImVec2(start.x + moveX, start.y + moveY));
    ImVec2 uv0, uv1;
    EntryUV(frame, float(regionX), float(regionY), float(partWidth), float(partHeight), &uv0, &uv1);
    // This ImGui takes an image button's id from its texture: the label
    // ("#" and the address) is pushed as the id around it.
    ImGui::PushID(label.c_str());
    // A padding of -1 asks ImGui for the style's own frame padding. The region is stretched over
    // the shown size, which comes from the control or the whole frame.
    const bool pressed = ImGui::ImageButton(TextureOf(frame), ImVec2(float(shownWidth), float(shownHeight)), uv0, uv1,
                                            -1, ImGui::ColorConvertU32ToFloat4(background),
                                            ImGui::ColorConvertU32ToFloat4(tint));
    ImGui::PopID();
    KeepRect(&rect);
    if (pressed) {
        RValue argument;
        RValue_InitReal(&argument, 0.0);
        DeferredCall_Queue(&function.value, &argument);
    }
    ImGui::SetCursorPos(ImVec2(start.x + float(shownWidth), start.y + float(shownHeight)));
}
