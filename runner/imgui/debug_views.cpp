// The debug views' lists: views, their sections and the sections' controls,
// where new ones go, deletion and lookup by address, and the sections' copy
// and paste of their controls' values as JSON.
#include "runner/imgui/debug_views.h"

#include <json-c/json.h>

#include <vector>

#include "runner/debug/debug_overlay_state.h"
#include "runner/imgui/debug_ref.h"
#include "runner/core/gc.h"
#include "runner/core/object_kinds.h"
#include "runner/core/value_array.h"
#include "runner/lib/json.h"
#include "runner/vm/vnl_exception.h"
#include "runner/window/window.h"

namespace {

DebugViewList g_views;
int32_t g_nextId = 0;
// Walks in progress, and what was deleted during them.
int32_t g_walks = 0;
// These elements are already out of their lists, so the destructor of a view or section cannot
// reach them a second time.
std::vector<DBGControl*> g_deleted;

// Expects an element that is already unlinked. During a walk it stays allocated, so a loop
// standing on it can still read its next pointer; Unlink has made that null, and the loop ends
// there.
void Free(DBGControl* element) {
    if (g_walks > 0) {
        g_deleted.push_back(element);
    } else {
        delete element;
    }
}

// The value of a reference as a JSON member under the reference's name.
void SaveRef(json_object* object, const DbgRef* ref) {
    if (ref == nullptr) return;
    RValue value;
    RValue_InitUndefined(&value);
    try {
        if (DbgRef_Get(ref, &value)) {
            // json-c replaces a member added under an existing key, so when two references share a
            // name, the later one's value is saved.
            json_object_object_add(object, ref->name.c_str(), JSON_ValueToObject(ref->name.c_str(), &value));
        }
    } catch (const ScriptException&) {
        // A value JSON cannot hold is left out.
    }
    RValue_FreeIfCounted(&value);
}

void LoadRef(const DbgRef* ref, const char* key, json_object* json) {
    // The name alone decides the match, so references sharing a name all receive the same member.
    if (ref == nullptr || ref->name != key) return;
    RValue value;
    RValue_InitUndefined(&value);
    try {
        JSON_ObjectToValue(&value, key, json);
        DbgRef_Set(ref, &value);
    } catch (const ScriptException&) {
        // Reported where it was raised; the other members still load.
    }
    RValue_FreeIfCounted(&value);
}

// Both bits are set together by each add, so that new content shows at once: the overlay itself
// and the debug view window in it.
constexpr uint32_t kOpenWithDebugView = DEBUG_OVERLAY_OPEN | DEBUG_WINDOW_DEBUG_VIEW;

// Unlinks an element from a doubly linked list.
template <typename T>
void Unlink(DBGControl* element, T** first, T** last) {
    // The neighbours and the list ends are mended from the element's own links, so those are
    // cleared last. For a sole element both links are null, and first and last become null too.
    if (element->previous != nullptr) element->previous->next = element->next;
    if (element->next != nullptr) element->next->previous = element->previous;
    if (*first == element) *first = static_cast<T*>(element->next);
    if (*last == element) *last = static_cast<T*>(element->previous);
    element->next = element->previous = nullptr;
}

template <typename T>
void Append(T* element, T** first, T** last) {
    // The element must not be in a list already: its old links are overwritten and its former
    // neighbours would still point to it.
    element->previous = *last;
    element->next = nullptr;
    if (*last != nullptr) {
        (*last)->next = element;
    } else {
        *first = element;
    }
    *last = element;
}

DBGView* DefaultView() {
    auto* view = new DBGView();
    view->name = "Default";
    return DebugViews_AddView(view);
}

// The address is only compared, not read through, so a handle to a deleted view can be looked up
// and answers null.
DBGView* FindView(const void* address) {
    for (DBGView* view = g_views.first; view != nullptr; view = static_cast<DBGView*>(view->next)) {
        if (view == address) return view;
    }
    return nullptr;
}

DBGSection* FindSection(const void* address) {
    for (DBGView* view = g_views.first; view != nullptr; view = static_cast<DBGView*>(view->next)) {
        for (DBGSection* section = view->firstSection; section != nullptr;
             section = static_cast<DBGSection*>(section->next)) {
            if (section == address) return section;
        }
    }
    return nullptr;
}

// Hands back the section as well, because deleting a control has to update that section's first
// and last pointers. The owner is written only when the control is found.
DBGControl* FindControl(const void* address, DBGSection** owner) {
    for (DBGView* view = g_views.first; view != nullptr; view = static_cast<DBGView*>(view->next)) {
        for (DBGSection* section = view->firstSection; section != nullptr;
             section = static_cast<DBGSection*>(section->next)) {
            for (DBGControl* control = section->firstControl; control != nullptr; control = control->next) {
                if (control != address) continue;
                *owner = section;
                return control;
            }
        }
    }
    return nullptr;
}

}  // namespace

// Views, sections and controls draw from one counter. If a control is the first element made in a
// run, it gets id 0, and the default view and section made to hold it get 1 and 2.
DBGControl::DBGControl() : id(g_nextId++) {}

DBGView::~DBGView() {
    // A view owns its sections, and each section its controls. The head moves on before the
    // delete, since the next pointer goes with the element.
    while (firstSection != nullptr) {
        DBGSection* section = firstSection;
        firstSection = static_cast<DBGSection*>(section->next);
        delete section;
    }
}

DBGSection::~DBGSection() {
    while (firstControl != nullptr) {
        DBGControl* control = firstControl;
        firstControl = control->next;
        delete control;
    }
}

DBGDropDown::DBGDropDown() {
    layout = 0;
    RValue_InitUndefined(&values);
}

DBGDropDown::~DBGDropDown() {
    // The array leaves the global object container before its count is released, while its owner
    // can still be read through it.
    if (RValue_Kind(&values) == VALUE_ARRAY && values.arr != nullptr) ObjectContainer_Remove(values.arr->owner);
    RValue_FreeIfCounted(&values);
}

// The entries are copied one by one into an array of the control's own, and itemCount is taken
// once from the source's length.
void DBGDropDown::SetValues(const RValue* source) {
    itemCount = Array_Length(source);
    RValue_FreeIfCounted(&values);
    RValue_InitUndefined(&values);
    for (int32_t i = 0; i < itemCount; ++i) Array_SetElement(&values, Array_GetElement(source, i), nullptr, i);
    if (values.arr != nullptr) ObjectContainer_Add(values.arr->owner);
}

std::string DBGSection::SaveJson() {
    DebugViewsWalk walk;
    json_object* object = json_object_new_object();
    for (DBGControl* control = firstControl; control != nullptr; control = control->next) control->SaveValue(object);
    // The returned text belongs to the json-c object, so it is copied into the string before the
    // object is released.
    std::string text = json_object_to_json_string_ext(object, JSON_C_TO_STRING_PRETTY);
    json_object_put(object);
    return text;
}

bool DBGSection::ApplyJson(const char* text) {
    DebugViewsWalk walk;
    json_object* object = json_tokener_parse(text);
    if (object == nullptr) return false;
    // Text that parses to something else, such as [1], answers false and changes nothing, while {}
    // answers true though it sets nothing. The type is noted before the object is released.
    const bool isObject = json_object_is_type(object, json_type_object);
    if (isObject) {
        json_object_object_foreach(object, key, value) {
            // Each member is offered to every control of the section, and the controls pick it by
            // name; members that match none are ignored.
            for (DBGControl* control = firstControl; control != nullptr; control = control->next) {
                control->LoadValue(key, value);
            }
        }
    }
    json_object_put(object);
    return isObject;
}

void DBGSection::Copy() {
    const std::string text = SaveJson();
    if (WindowBackend* window = g_MainWindow.mainWindow) window->SetClipboardText(text.c_str());
}

void DBGSection::Paste() {
    WindowBackend* window = g_MainWindow.mainWindow;
    if (window == nullptr || !window->HasClipboardText()) return;
    // The answer is dropped: clipboard text that is not a JSON object leaves the controls as they
    // were.
    ApplyJson(window->GetClipboardText().c_str());
}

DebugViewsWalk::DebugViewsWalk() {
    ++g_walks;
}
DebugViewsWalk::~DebugViewsWalk() {
    // Walks can nest, and only the end of the outermost one deletes. The list is swapped out
    // first, so the global one is already empty when the destructors run.
    if (--g_walks > 0) return;
    std::vector<DBGControl*> deleted;
    deleted.swap(g_deleted);
    for (DBGControl* element : deleted) delete element;
}

void DBGValueControl::SaveValue(json_object* object) {
    SaveRef(object, ref);
}
void DBGValueControl::LoadValue(const char* key, json_object* value) {
    LoadRef(ref, key, value);
}
void DBGSprite::SaveValue(json_object* object) {
    SaveRef(object, spriteRef);
    SaveRef(object, frameRef);
}
// Both references see each member, so the sprite and its frame are restored separately, in
// whatever order the text lists them.
void DBGSprite::LoadValue(const char* key, json_object* value) {
    LoadRef(spriteRef, key, value);
    LoadRef(frameRef, key, value);
}

const DebugViewList& DebugViews_List() {
    return g_views;
}

// The list takes ownership of the view, which also becomes the place where following sections and
// controls go.
DBGView* DebugViews_AddView(DBGView* view) {
    Append(view, &g_views.first, &g_views.last);
    g_views.current = view;
    g_DebugOverlayFlags |= kOpenWithDebugView;
    return view;
}

DBGSection* DebugViews_AddSection(DBGSection* section) {
    // No view is current when the list is empty, at the start or after the last view was deleted;
    // a default one is then made.
    DBGView* view = g_views.current != nullptr ? g_views.current : DefaultView();
    section->view = view;
    Append(section, &view->firstSection, &view->lastSection);
    view->currentSection = section;
    g_DebugOverlayFlags |= kOpenWithDebugView;
    return section;
}

DBGControl* DebugViews_AddControl(DBGControl* control) {
    DBGView* view = g_views.current != nullptr ? g_views.current : DefaultView();
    // A section is made here for a view that has none current. DebugViews_DeleteSection leaves
    // that state only when it removes the view's last section.
    if (view->currentSection == nullptr) {
        auto* section = new DBGSection();
        section->name = "Default";
        section->view = view;
        Append(section, &view->firstSection, &view->lastSection);
        view->currentSection = section;
    }
    DBGSection* section = view->currentSection;
    Append(control, &section->firstControl, &section->lastControl);
    g_DebugOverlayFlags |= kOpenWithDebugView;
    return control;
}

bool DebugViews_ViewExists(const void* view) {
    return FindView(view) != nullptr;
}
bool DebugViews_SectionExists(const void* section) {
    return FindSection(section) != nullptr;
}
bool DebugViews_ControlExists(const void* control) {
    DBGSection* owner = nullptr;
    return FindControl(control, &owner) != nullptr;
}

bool DebugViews_DeleteView(const void* address) {
    DBGView* view = FindView(address);
    if (view == nullptr) return false;
    // The successor is chosen before Unlink clears the links: the next view, else the previous.
    // With A, B, C and C current, deleting C makes B current; deleting a view that is not current
    // changes nothing here.
    if (g_views.current == view) {
        g_views.current = static_cast<DBGView*>(view->next != nullptr ? view->next : view->previous);
    }
    Unlink(view, &g_views.first, &g_views.last);
    Free(view);
    return true;
}

bool DebugViews_DeleteSection(const void* address) {
    DBGSection* section = FindSection(address);
    if (section == nullptr) return false;
    DBGView* view = section->view;
    if (view->currentSection == section) {
        view->currentSection =
            static_cast<DBGSection*>(section->next != nullptr ? section->next : section->previous);
    }
    Unlink(section, &view->firstSection, &view->lastSection);
    // During a walk the section can outlive its view's list, so it must not keep pointing to a
    // view that may be deleted before it.
    section->view = nullptr;
    Free(section);
    return true;
}

bool DebugViews_DeleteControl(const void* address) {
    DBGSection* owner = nullptr;
    DBGControl* control = FindControl(address, &owner);
    if (control == nullptr) return false;
    Unlink(control, &owner->firstControl, &owner->lastControl);
    Free(control);
    return true;
}

bool DebugViews_SetView(const void* address) {
    DBGView* view = FindView(address);
    if (view == nullptr) return false;
    g_views.current = view;
    return true;
}

// Moves the current view along with the section, since new controls go to the current section of
// the current view.
bool DebugViews_SetSection(const void* address) {
    DBGSection* section = FindSection(address);
    if (section == nullptr) return false;
    // Every section in the lists has its view.
    g_views.current = section->view;
    section->view->currentSection = section;
    return true;
}

void DebugViews_Reset() {
    while (g_views.first != nullptr) DebugViews_DeleteView(g_views.first);
    // When the reset happens during a walk, the views deleted above were only queued, so they are
    // deleted here, before the reference table their controls point into is dropped.
    for (DBGControl* element : g_deleted) delete element;
    g_deleted.clear();
    g_views = DebugViewList{};
    // Ids restart once the old elements are gone, so the next run numbers its elements from 0
    // again.
    g_nextId = 0;
    DbgRef_Reset();
}
