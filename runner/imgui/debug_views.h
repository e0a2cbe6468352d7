// Script-made debug views: views (one ImGui window each) holding sections
// (collapsible headers) holding controls bound to debug references. The
// view list with its current view, each view's current section, adding
// controls where they go, deleting and finding them by address, and the
// sections' copy and paste of their values as JSON. The overlay's DebugView
// window draws the list (debug_views_draw.cpp). Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runner/core/rvalue.h"

struct DbgRef;
struct json_object;

// The last place a widget was drawn (overlay units), for tests that click.
struct DbgRect {
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool drawn = false;
    bool disabled = false;  // drawn disabled: its reference could not be read
};

// Base of views, sections and controls; siblings form a doubly linked list.
class DBGControl {
public:
    DBGControl();
    virtual ~DBGControl() = default;
    DBGControl(const DBGControl&) = delete;
    DBGControl& operator=(const DBGControl&) = delete;

    // Draws the control with its id pushed.
    virtual void Draw() {}
    // Adds the value of its reference to the object under the reference's
    // name (the classes that hold an editable value).
    virtual void SaveValue(json_object*) {}
    // Writes the value when the key is its reference's name.
    virtual void LoadValue(const char*, json_object*) {}

    DBGControl* next = nullptr;
    DBGControl* previous = nullptr;
    int32_t layout = 1;  // 1 full width, 0 two columns
    int32_t id = 0;      // from one counter shared by every control
    DbgRect rect;        // the widget's place at the last frame
};

class DBGSection;

class DBGView final : public DBGControl {
public:
    ~DBGView() override;
    void Draw() override;

    std::string name;
    bool visible = true;
    bool collapsed = false;
    int32_t x = -1, y = -1;
    int32_t width = 500, height = 400;
    DBGSection* firstSection = nullptr;
    DBGSection* lastSection = nullptr;
    DBGSection* currentSection = nullptr;
};

class DBGSection final : public DBGControl {
public:
    ~DBGSection() override;
    void Draw() override;
    // The controls' values as pretty-printed JSON on the clipboard.
    void Copy();
    // A JSON object from the clipboard applied to the controls.
    void Paste();
    // LoadValue of every control for every member of a JSON object text;
    // false when the text is no JSON object.
    bool ApplyJson(const char* text);
    // The controls' SaveValue as pretty-printed JSON.
    std::string SaveJson();

    std::string name;
    DBGControl* firstControl = nullptr;
    DBGControl* lastControl = nullptr;
    DBGView* view = nullptr;
    int32_t openAtFirst = 1;
    DbgRect copyRect, pasteRect;
};

// A control with a label and one reference.
class DBGLabelled : public DBGControl {
public:
    std::string label;
    DbgRef* ref = nullptr;
};

// A labelled control whose value a section copies and pastes: saved under
// its reference's name, loaded when a key is that name.
class DBGValueControl : public DBGLabelled {
public:
    DBGValueControl() { layout = 0; }
    void SaveValue(json_object* object) override;
    void LoadValue(const char* key, json_object* value) override;
};

class DBGSameLine final : public DBGControl {
public:
    void Draw() override;
};

class DBGWatch final : public DBGLabelled {
public:
    DBGWatch() { layout = 0; }
    void Draw() override;
};

class DBGText final : public DBGLabelled {
public:
    void Draw() override;
};

class DBGTextSeparator final : public DBGLabelled {
public:
    void Draw() override;
    float alignment = 0.0f;
};

// The slider's range as drawn: without a step, single-precision bounds;
// with one, the positions 0 ... count.
struct DbgSliderRange {
    bool stepped = false;
    float minimum = 0, maximum = 0;  // float slider
    int32_t low = 0, high = 0;       // int slider (the positions when stepped)
};

class DBGSlider : public DBGValueControl {
public:
    void Draw() override;
    // The range the slider is drawn with.
    virtual DbgSliderRange Range() const;
    // The value written for a position of a stepped slider.
    virtual double StepValue(int32_t position) const;

    double minimum = 0, maximum = 0, step = -1;
};

class DBGSliderInt final : public DBGSlider {
public:
    void Draw() override;
    DbgSliderRange Range() const override;
    double StepValue(int32_t position) const override;
};

class DBGDropDown final : public DBGValueControl {
public:
    DBGDropDown();
    ~DBGDropDown() override;
    void Draw() override;
    // The item the referenced value selects (0 when none matches).
    int32_t CurrentItem() const;
    // Writes an item's number or value.
    void Choose(int32_t item);

    int32_t itemCount = 0;
    std::string specifier;
    std::vector<std::string> names;  // itemCount entries; items past the given names are empty
    // Keeps copies of the item values in an array of its own, rooted in
    // the global object container while the control lives.
    void SetValues(const RValue* source);
    // The item values (an array value; undefined with a specifier).
    RValue values;
    std::vector<int64_t> numbers;    // with a specifier
};

class DBGButton final : public DBGLabelled {
public:
    void Draw() override;
    float width = 150, height = 25;
};

class DBGTextInput final : public DBGValueControl {
public:
    void Draw() override;
    // Writes the edit buffer back as the value type asks.
    void WriteBack();

    char buffer[1024] = {};
    int32_t bufferSize = 1024;
    int32_t valueType = 1;  // 1 string, 2 integer, 3 real
};

class DBGCheckBox final : public DBGValueControl {
public:
    void Draw() override;
    bool state = false;
};

class DBGColour final : public DBGValueControl {
public:
    void Draw() override;
};

class DBGSprite : public DBGControl {
public:
    DBGSprite() { layout = 0; }
    void Draw() override;
    void SaveValue(json_object* object) override;
    void LoadValue(const char* key, json_object* value) override;

    std::string label;
    DbgRef* spriteRef = nullptr;
    DbgRef* frameRef = nullptr;
    int32_t width = -1, height = -1;
};

class DBGSpriteButton final : public DBGSprite {
public:
    DBGSpriteButton() { layout = 1; }
    void Draw() override;

    DbgRef* functionRef = nullptr;
    int32_t regionX = 0, regionY = 0, regionWidth = 0, regionHeight = 0;
    uint32_t background = 0xff000000, tint = 0xffffffff;
};

// A history entry of the console window.
class LogText final : public DBGControl {
public:
    std::string text;
};

// The view list: views in creation order and the current one.
struct DebugViewList {
    DBGView* first = nullptr;
    DBGView* last = nullptr;
    DBGView* current = nullptr;
};
const DebugViewList& DebugViews_List();

// Appends a view and makes it current; or-s the overlay and DebugView bits.
DBGView* DebugViews_AddView(DBGView* view);
// Appends a section to the current view (made as "Default" when there is
// none) and makes it that view's current section.
DBGSection* DebugViews_AddSection(DBGSection* section);
// Appends a control to the current view's current section (each made as
// "Default" when missing).
DBGControl* DebugViews_AddControl(DBGControl* control);

// By address, touching only what the lists hold.
bool DebugViews_ViewExists(const void* view);
bool DebugViews_SectionExists(const void* section);
bool DebugViews_ControlExists(const void* control);
bool DebugViews_DeleteView(const void* view);
bool DebugViews_DeleteSection(const void* section);
bool DebugViews_DeleteControl(const void* control);
bool DebugViews_SetView(const void* view);
bool DebugViews_SetSection(const void* section);

// While one exists (the overlay's drawing, a paste), deleted views,
// sections and controls leave their lists at once but are freed only when
// the last one ends: script code run by a read or a write may delete the
// element being walked.
class DebugViewsWalk {
public:
    DebugViewsWalk();
    ~DebugViewsWalk();
    DebugViewsWalk(const DebugViewsWalk&) = delete;
    DebugViewsWalk& operator=(const DebugViewsWalk&) = delete;
};

// Every view deleted, the id counter and the references dropped (a new run).
void DebugViews_Reset();

// Draws every view (the DebugView window's content).
void DebugViews_Draw();
// The "Views" menu's entries: one check item per view bound to its visible flag.
void DebugViews_MenuItems();
