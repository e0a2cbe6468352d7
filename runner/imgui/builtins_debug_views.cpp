// ref_create and the dbg_* built-ins over the dbgref table and the debug
// views' lists.
#include "runner/imgui/builtins_debug_views.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

#include "runner/core/arguments.h"
#include "runner/core/gc.h"
#include "runner/core/memory_manager.h"
#include "runner/core/reference.h"
#include "runner/core/value_array.h"
#include "runner/core/value_string.h"
#include "runner/data/file_exists.h"
#include "runner/data/save_paths.h"
#include "runner/debug/debug_overlay_state.h"
#include "runner/imgui/debug_overlay.h"
#include "runner/imgui/debug_ref.h"
#include "runner/imgui/debug_views.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/console.h"
#include "runner/vm/script_object.h"
#include "runner/vm/variable_global.h"
#include "runner/vm/vm_call.h"
#include "runner/vm/vm_error.h"

namespace {

// Turns script calls into debug references and debug view controls. ref_create resolves an owner,
// a variable slot and an index into an entry of the dbgref table; the control built-ins take such
// references, singly or in arrays, build one control for each and hand it to DebugViews, which
// gives back the address the script keeps as its handle. The delete, exists and set built-ins pass
// that address back to DebugViews. Buttons also accept a plain callable, stored in a numbered
// hidden global so that a reference can name it. Arguments are checked before controls are
// allocated.
#define DV_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

// The default range of the sliders: the smallest positive double (not the
// most negative) up to the largest.
constexpr double kSliderMinimum = DBL_MIN;
constexpr double kSliderMaximum = DBL_MAX;

// Numbers the hidden globals of button functions, shared by both buttons.
int32_t g_functionCounter = 0;

bool Given(const RValue* args, int argc, int index) {
    // An undefined argument counts as absent, so a script can skip one in the middle:
    // dbg_view("a", true, undefined, 50) sets y and leaves x at its default.
    return index < argc && RValue_Kind(&args[index]) != VALUE_UNDEFINED;
}

// Raises "<name>() - wrong number of arguments" below the count.
bool Require(int argc, int needed, const char* name) {
    // Raising does not by itself leave the built-in, so callers must return when this answers
    // false; they index args directly afterwards.
    if (argc >= needed) return true;
    VM_RaiseError("%s() - wrong number of arguments", name);
    return false;
}

bool IsDbgRef(const RValue* value) {
    return RValue_Kind(value) == VALUE_REF && RValue_RefType(value) == REF_DBGREF;
}

// A dbgref argument checked against the table: one past the count raises.
DbgRef* CheckedRef(RValue* args, int argc, int index) {
    // The result can still be null, and callers test it before use.
    const int32_t entry = Arg_GetRefIndexChecked(args, argc, index, int32_t(REF_DBGREF), DbgRef_Count(), nullptr,
                                                 false, false);
    return DbgRef_At(entry);
}

void ReturnRef(RValue& result, int32_t index) {
    RValue_InitRef(&result, REF_DBGREF, index);
}

void ReturnPointer(RValue& result, void* pointer) {
    // The script's handle is the bare address of the view, section or control. PointerArgument
    // reads the same kind of value back.
    result.ptr = pointer;
    result.flags = 0;
    result.kind = VALUE_PTR;
}

// The address a delete or exists built-in was given: pointer values only.
const void* PointerArgument(const RValue* args, int argc) {
    // A number, string or missing argument becomes null, so the built-ins below need no type check
    // of their own.
    return argc > 0 && RValue_Kind(&args[0]) == VALUE_PTR ? args[0].ptr : nullptr;
}

std::string ArgText(RValue* args, int argc, int index) {
    return Arg_GetString(args, argc, index);
}

// The label argument, or the reference's name when it is absent.
std::string LabelOr(RValue* args, int argc, int index, const DbgRef* ref) {
    // A label that is given is shared by all controls made from one array; without it each control
    // takes its own reference's name.
    return Given(args, argc, index) ? ArgText(args, argc, index) : ref->name;
}

// Calls make for every reference the argument names: each dbgref element of
// an array (others skipped), or the argument itself when it is a dbgref.
// Answers the last control made.
template <typename Make>
DBGControl* ForEachRef(RValue* args, int argc, int index, Make make) {
    // Array elements are looked up straight through DbgRef_At and skipped when that gives null,
    // while a single reference goes through CheckedRef and can raise. An array of three valid
    // references makes three controls, but the script gets a handle to the third only.
    const RValue* argument = Arg_GetValue(args, argc, index);
    DBGControl* last = nullptr;
    if (RValue_Kind(argument) == VALUE_ARRAY) {
        const int32_t length = Array_Length(argument);
        for (int32_t i = 0; i < length; ++i) {
            const RValue* element = Array_GetElement(argument, i);
            if (element == nullptr || !IsDbgRef(element)) continue;
            if (DbgRef* ref = DbgRef_At(RValue_RefIndex(element))) last = make(ref);
        }
    } else if (IsDbgRef(argument)) {
        if (DbgRef* ref = CheckedRef(args, argc, index)) last = make(ref);
    }
    return last;
}

void ReturnControl(RValue& result, DBGControl* control) {
    // When no control was made, result is left exactly as the caller passed it in.
    if (control != nullptr) ReturnPointer(result, control);
}

std::string IndexedName(const std::string& base, int32_t index) {
    // IndexedName("hp", 2) gives "hp@2"; a negative index leaves the base name alone.
    return index >= 0 ? base + "@" + std::to_string(index) : base;
}

// A reference of another type than dbgref where one is expected.
bool RejectOtherRef(const RValue* value, int position) {
    // True means an error was raised and the caller must stop. Values that are not references at
    // all answer false and go on to be read as names or numbers.
    if (RValue_Kind(value) != VALUE_REF || IsDbgRef(value)) return false;
    VM_RaiseError("argument %d invalid handle, expecting dbgref got %s", position,
                  RefType_Name(int32_t(RValue_RefType(value))));
    return true;
}

// ref_create(dbgref, [name or index or dbgref [, index]]).
void CreateFromParent(RValue& result, int argc, RValue* args) {
    DbgRef* parent = CheckedRef(args, argc, 0);
    if (parent == nullptr) return;
    // With no second argument the new entry covers the whole of the parent, under the parent's
    // name.
    if (argc == 1) {
        ReturnRef(result, DbgRef_Add(parent, nullptr, nullptr, -1, DBGREF_WHOLE, parent->name));
        return;
    }
    const RValue* second = &args[1];
    if (RValue_Kind(second) == VALUE_REF) {
        if (RejectOtherRef(second, 1)) return;
        DbgRef* source = CheckedRef(args, argc, 1);
        if (source == nullptr) return;
        ReturnRef(result, DbgRef_Add(parent, source, nullptr, -1, DBGREF_WHOLE, parent->name + "@" + source->name));
        return;
    }
    // Three forms end up here. A string second argument gives the slot, with an optional index
    // after it; a single number is an index into the parent, so ref_create(r, 3) keeps slot -1 and
    // takes index 3; two numbers are slot and index.
    int32_t slot = -1;
    int32_t index = DBGREF_WHOLE;
    if (RValue_Kind(second) == VALUE_STRING) {
        slot = Variable_FindOrAddName(ArgText(args, argc, 1).c_str());
        if (Given(args, argc, 2)) index = Arg_GetInt32(args, argc, 2);
    } else {
        index = Arg_GetInt32(args, argc, 1);
        // With an index after it, the number names a variable slot.
        if (Given(args, argc, 2)) {
            slot = index;
            index = Arg_GetInt32(args, argc, 2);
            // In the two-number form a negative index stands for the whole variable.
            if (index < 0) index = DBGREF_WHOLE;
        }
    }
    ReturnRef(result, DbgRef_Add(parent, nullptr, nullptr, slot, index, IndexedName(parent->name, index)));
}

DV_BUILTIN(F_RefCreate) {
    if (!Require(argc, 1, "ref_create")) return;
    const RValue* context = &args[0];
    // A dbgref context is handled first because it is the one form that may come with a single
    // argument; the others need two, which is checked further down.
    if (IsDbgRef(context)) {
        CreateFromParent(result, argc, args);
        return;
    }
    // Instance and object references are let through, since they can be resolved to an owner
    // below; other reference types raise.
    if (RValue_Kind(context) == VALUE_REF && RValue_RefType(context) != REF_INSTANCE &&
        RValue_RefType(context) != REF_OBJECT) {
        VM_RaiseError("argument 0 invalid handle, expecting dbgref got %s",
                      RefType_Name(int32_t(RValue_RefType(context))));
        return;
    }
    if (!Require(argc, 2, "ref_create")) return;
    ZQObjectBase* owner = nullptr;
    // A struct is its own owner. An instance or object reference, or a number, is resolved to the
    // first matching instance, seen from self and other. Undefined leaves the owner null, which
    // raises below.
    if (RValue_Kind(context) == VALUE_OBJECT) {
        owner = context->obj;
    } else if (RValue_Kind(context) != VALUE_UNDEFINED) {
        const int32_t target = RValue_Kind(context) == VALUE_REF ? RValue_RefIndex(context) : Arg_GetInt32(args, argc, 0);
        owner = reinterpret_cast<ZQObjectBase*>(Instance_FirstOfTarget(target, self, other));
    }
    int32_t slot = -1;
    std::string name;
    // A string is entered in the name table if it is not there yet; a number is taken as an
    // existing slot and its name is looked up for display.
    if (RValue_Kind(&args[1]) == VALUE_STRING) {
        name = ArgText(args, argc, 1);
        slot = Variable_FindOrAddName(name.c_str());
    } else {
        slot = Arg_GetInt32(args, argc, 1);
        name = Variable_NameOf(nullptr, slot);
    }
    if (owner == nullptr) {
        VM_RaiseError("Unable to create a ref");
        return;
    }
    // From here the third argument picks the form: absent means the whole variable, a dbgref
    // supplies the index through another reference, and a number is a fixed index. "items" with
    // index 2 is named "items@2".
    if (!Given(args, argc, 2)) {
        ReturnRef(result, DbgRef_Add(nullptr, nullptr, owner, slot, DBGREF_WHOLE, name));
        return;
    }
    if (RejectOtherRef(&args[2], 2)) return;
    if (IsDbgRef(&args[2])) {
        DbgRef* source = CheckedRef(args, argc, 2);
        if (source == nullptr) return;
        ReturnRef(result, DbgRef_Add(nullptr, source, owner, slot, DBGREF_WHOLE, name + "@" + source->name));
        return;
    }
    const int32_t index = Arg_GetInt32(args, argc, 2);
    ReturnRef(result, DbgRef_Add(nullptr, nullptr, owner, slot, index, IndexedName(name, index)));
}

DV_BUILTIN(F_DbgView) {
    if (!Require(argc, 2, "dbg_view")) return;
    auto* view = new DBGView();
    view->name = ArgText(args, argc, 0);
    view->visible = Arg_GetBool(args, argc, 1);
    // Position and size are set only when given; otherwise the values DBGView starts with stay.
    if (Given(args, argc, 2)) view->x = Arg_GetInt32(args, argc, 2);
    if (Given(args, argc, 3)) view->y = Arg_GetInt32(args, argc, 3);
    if (Given(args, argc, 4)) view->width = Arg_GetInt32(args, argc, 4);
    if (Given(args, argc, 5)) view->height = Arg_GetInt32(args, argc, 5);
    ReturnPointer(result, DebugViews_AddView(view));
}

DV_BUILTIN(F_DbgSection) {
    if (!Require(argc, 1, "dbg_section")) return;
    auto* section = new DBGSection();
    section->name = ArgText(args, argc, 0);
    // A section starts open unless the script passes false.
    section->openAtFirst = Given(args, argc, 1) ? (Arg_GetBool(args, argc, 1) ? 1 : 0) : 1;
    ReturnPointer(result, DebugViews_AddSection(section));
}

template <typename Slider>
void MakeSliders(RValue& result, int argc, RValue* args) {
    // The label sits between the range and the step: reference, minimum, maximum, label, step. The
    // numbers are read once, before the loop, and shared by all sliders made from an array. A
    // missing step is stored as -1.
    const double minimum = Given(args, argc, 1) ? Arg_GetReal(args, argc, 1) : kSliderMinimum;
    const double maximum = Given(args, argc, 2) ? Arg_GetReal(args, argc, 2) : kSliderMaximum;
    const double step = Given(args, argc, 4) ? Arg_GetReal(args, argc, 4) : -1.0;
    ReturnControl(result, ForEachRef(args, argc, 0, [&](DbgRef* ref) {
                      auto* slider = new Slider();
                      slider->label = LabelOr(args, argc, 3, ref);
                      slider->ref = ref;
                      slider->minimum = minimum;
                      slider->maximum = maximum;
                      slider->step = step;
                      return DebugViews_AddControl(slider);
                  }));
}

DV_BUILTIN(F_DbgSlider) {
    if (Require(argc, 1, "dbg_slider")) MakeSliders<DBGSlider>(result, argc, args);
}
DV_BUILTIN(F_DbgSliderInt) {
    if (Require(argc, 1, "dbg_slider_int")) MakeSliders<DBGSliderInt>(result, argc, args);
}

// The items of a specifier "name[:number],...": each number after its
// colon, else one more than the previous item's (the first 0).
void ParseSpecifier(const std::string& text, DBGDropDown* dropDown) {
    // Starts at -1 so that the first item without a colon becomes 0. For "a,b:5,c" the numbers are
    // 0, 5 and 6.
    int64_t number = -1;
    size_t start = 0;
    // The test includes start == size, so empty text gives one item with an empty name, and a
    // trailing comma adds one more. After the last item start is size + 1, which ends the loop.
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        const std::string item = text.substr(start, end - start);
        const size_t colon = item.find(':');
        if (colon != std::string::npos) {
            // As atoi reads it, held to the int range.
            const long long read = std::strtoll(item.c_str() + colon + 1, nullptr, 10);
            // The clamped value also becomes the base for the items that follow. A colon with no
            // digits after it reads as 0.
            number = read > INT32_MAX ? INT32_MAX : read < INT32_MIN ? INT32_MIN : read;
        } else {
            ++number;
        }
        // Without a colon the position is npos and substr takes the whole item. Names and numbers
        // grow together, so the same index fits both.
        dropDown->names.push_back(item.substr(0, colon));
        dropDown->numbers.push_back(number);
        start = end + 1;
    }
    dropDown->itemCount = int32_t(dropDown->numbers.size());
}

DV_BUILTIN(F_DbgDropDown) {
    if (!Require(argc, 2, "dbg_drop_down")) return;
    // An array as second argument supplies the values, and only then may a third array supply
    // their names. Anything else as second argument is read as specifier text.
    const bool valueArray = RValue_Kind(&args[1]) == VALUE_ARRAY;
    const bool nameArray = Given(args, argc, 2) && RValue_Kind(&args[2]) == VALUE_ARRAY;
    if (nameArray && !valueArray) {
        VM_RaiseError("dbg_drop_down :: when value array is not provided, label array is not supported.");
        return;
    }
    // The label moves with the form: third in (ref, "a,b", "Label"), fourth in (ref, values,
    // names, "Label"). With undefined in third place it is also looked for in the fourth.
    const int labelIndex = Given(args, argc, 2) && !nameArray ? 2 : 3;
    const std::string specifier = valueArray ? std::string() : ArgText(args, argc, 1);
    ReturnControl(result, ForEachRef(args, argc, 0, [&](DbgRef* ref) {
                      auto* dropDown = new DBGDropDown();
                      dropDown->label = LabelOr(args, argc, labelIndex, ref);
                      dropDown->ref = ref;
                      if (valueArray) {
                          dropDown->SetValues(&args[1]);
                          const int32_t count = dropDown->itemCount;
                          // Sized by the values so the two lists stay parallel. With four values
                          // and two names the last two names are empty; names beyond the values
                          // are ignored. Without a name array each value's own text is its name.
                          dropDown->names.resize(size_t(count));
                          const RValue* names = nameArray ? &args[2] : &args[1];
                          const int32_t named = std::min(count, Array_Length(names));
                          for (int32_t i = 0; i < named; ++i) {
                              dropDown->names[size_t(i)] = RValue_TextString(Array_GetElement(names, i));
                          }
                      } else {
                          dropDown->specifier = specifier;
                          ParseSpecifier(specifier, dropDown);
                      }
                      return DebugViews_AddControl(dropDown);
                  }));
}

template <typename Control>
void MakeLabelled(RValue& result, int argc, RValue* args, int labelIndex) {
    // Serves the controls that need nothing beyond a reference and a label; labelIndex says where
    // the optional label stands.
    ReturnControl(result, ForEachRef(args, argc, 0, [&](DbgRef* ref) {
                      auto* control = new Control();
                      control->label = LabelOr(args, argc, labelIndex, ref);
                      control->ref = ref;
                      return DebugViews_AddControl(control);
                  }));
}

DV_BUILTIN(F_DbgWatch) {
    if (Require(argc, 1, "dbg_watch")) MakeLabelled<DBGWatch>(result, argc, args, 1);
}
DV_BUILTIN(F_DbgCheckbox) {
    if (Require(argc, 1, "dbg_checkbox")) MakeLabelled<DBGCheckBox>(result, argc, args, 1);
}
DV_BUILTIN(F_DbgColour) {
    if (Require(argc, 1, "dbg_colour")) MakeLabelled<DBGColour>(result, argc, args, 1);
}

DV_BUILTIN(F_DbgSameLine) {
    ReturnPointer(result, DebugViews_AddControl(new DBGSameLine()));
}

// A button's function: a dbgref names it; a callable value is kept in a new
// hidden global "@@DbgRef%d@@" that a new reference names. Null (raised)
// for anything else.
DbgRef* FunctionRef(RValue* args, int argc, int index) {
    // A dbgref is used as it is, and a bad one can still give null here, so callers check the
    // result in both cases.
    if (IsDbgRef(&args[index])) return CheckedRef(args, argc, index);
    if (!RValue_IsCallable(&args[index])) {
        VM_RaiseError("argument %d needs to be function", index);
        return nullptr;
    }
    // The longest name is 8 characters, 11 for a signed number and 2 more, plus the terminator: 22
    // bytes.
    char name[32];
    std::snprintf(name, sizeof name, "@@DbgRef%d@@", g_functionCounter++);
    const int32_t slot = Variable_FindOrAddName(name);
    // The callable is stored first, then a reference to that slot on the global object is made, so
    // the button reaches it the same way as a variable the script named itself. The first one is
    // "@@DbgRef0@@".
    Variable_SetGlobal(slot, DBGREF_WHOLE, &args[index]);
    return DbgRef_At(DbgRef_Add(nullptr, nullptr, GC_GlobalObject(), slot, DBGREF_WHOLE, name));
}

DV_BUILTIN(F_DbgButton) {
    if (!Require(argc, 2, "dbg_button")) return;
    const std::string label = ArgText(args, argc, 0);
    // Resolved before the button is allocated, so a failure returns with nothing to free.
    DbgRef* ref = FunctionRef(args, argc, 1);
    if (ref == nullptr) return;
    auto* button = new DBGButton();
    button->label = label;
    button->ref = ref;
    if (Given(args, argc, 2)) button->width = Arg_GetFloat(args, argc, 2);
    if (Given(args, argc, 3)) button->height = Arg_GetFloat(args, argc, 3);
    ReturnPointer(result, DebugViews_AddControl(button));
}

DV_BUILTIN(F_DbgTextInput) {
    if (!Require(argc, 1, "dbg_text_input")) return;
    int32_t type = 1;
    if (Given(args, argc, 2)) {
        // Only the first letter counts, in lower case: "int" gives 2, "real" gives 3, and "string"
        // or an empty text stays at 1. The label comes before this argument, at index 1.
        switch (ArgText(args, argc, 2)[0]) {
            case 'd':
            case 'i':
                type = 2;
                break;
            case 'f':
            case 'g':
            case 'r':
                type = 3;
                break;
            default:
                break;
        }
    }
    ReturnControl(result, ForEachRef(args, argc, 0, [&](DbgRef* ref) {
                      auto* input = new DBGTextInput();
                      input->label = LabelOr(args, argc, 1, ref);
                      input->ref = ref;
                      input->valueType = type;
                      return DebugViews_AddControl(input);
                  }));
}

// A text or separator: per dbgref of an array or the reference itself a
// value-showing one, else the argument's text as the fixed text.
template <typename Control>
void MakeTexts(RValue& result, int argc, RValue* args, float alignment) {
    auto make = [&](DbgRef* ref) {
        auto* control = new Control();
        control->ref = ref;
        control->label = ref->name;
        // The test is made at compile time, so this template also builds for DBGText without
        // asking it for an alignment.
        if constexpr (std::is_same_v<Control, DBGTextSeparator>) control->alignment = alignment;
        return DebugViews_AddControl(control);
    };
    if (RValue_Kind(&args[0]) == VALUE_ARRAY || IsDbgRef(&args[0])) {
        ReturnControl(result, ForEachRef(args, argc, 0, make));
        return;
    }
    // The plain text form sets no reference: the label itself is what is shown, and it is
    // converted once, now, so later changes to the value do not reach it.
    auto* control = new Control();
    control->label = RValue_TextString(&args[0]);
    if constexpr (std::is_same_v<Control, DBGTextSeparator>) control->alignment = alignment;
    ReturnPointer(result, DebugViews_AddControl(control));
}

DV_BUILTIN(F_DbgText) {
    if (Require(argc, 1, "dbg_text")) MakeTexts<DBGText>(result, argc, args, 0.0f);
}

DV_BUILTIN(F_DbgTextSeparator) {
    if (!Require(argc, 1, "dbg_text_separator")) return;
    const int32_t alignment = Given(args, argc, 1) ? Arg_GetInt32(args, argc, 1) : 0;
    // 1 becomes 0.5, 2 becomes 1.0, and other numbers fall back to 0.
    MakeTexts<DBGTextSeparator>(result, argc, args, alignment == 1 ? 0.5f : alignment == 2 ? 1.0f : 0.0f);
}

DBGControl* AddSprite(DbgRef* sprite, DbgRef* frame, RValue* args, int argc) {
    auto* control = new DBGSprite();
    control->label = LabelOr(args, argc, 2, sprite);
    // Both references are needed, one for the sprite and one for the frame, and callers must have
    // checked them for null, because the sprite's name may serve as the label.
    control->spriteRef = sprite;
    control->frameRef = frame;
    if (Given(args, argc, 3)) control->width = Arg_GetInt32(args, argc, 3);
    if (Given(args, argc, 4)) control->height = Arg_GetInt32(args, argc, 4);
    return DebugViews_AddControl(control);
}

// The dbgref of an array element, or null.
DbgRef* ElementRef(const RValue* array, int32_t index) {
    const RValue* element = Array_GetElement(array, index);
    // Gives null instead of raising, so one bad element drops its own pair and the rest of the
    // array is still used.
    return element != nullptr && IsDbgRef(element) ? DbgRef_At(RValue_RefIndex(element)) : nullptr;
}

DV_BUILTIN(F_DbgSprite) {
    if (!Require(argc, 2, "dbg_sprite")) return;
    DBGControl* last = nullptr;
    if (RValue_Kind(&args[0]) == VALUE_ARRAY && RValue_Kind(&args[1]) == VALUE_ARRAY) {
        // Elements are paired by position and the longer array's surplus is ignored: three sprites
        // and two frames make at most two controls. An array with a single reference matches
        // neither branch and adds nothing.
        const int32_t pairs = std::min(Array_Length(&args[0]), Array_Length(&args[1]));
        for (int32_t i = 0; i < pairs; ++i) {
            DbgRef* sprite = ElementRef(&args[0], i);
            DbgRef* frame = ElementRef(&args[1], i);
            if (sprite != nullptr && frame != nullptr) last = AddSprite(sprite, frame, args, argc);
        }
    } else if (IsDbgRef(&args[0]) && IsDbgRef(&args[1])) {
        DbgRef* sprite = CheckedRef(args, argc, 0);
        DbgRef* frame = CheckedRef(args, argc, 1);
        if (sprite != nullptr && frame != nullptr) last = AddSprite(sprite, frame, args, argc);
    }
    ReturnControl(result, last);
}

DV_BUILTIN(F_DbgSpriteButton) {
    if (!Require(argc, 3, "dbg_sprite_button")) return;
    // The picture references are settled before FunctionRef runs, because that call may create a
    // hidden global and use up a number, which would be left behind if a later check failed.
    if (!IsDbgRef(&args[1]) || !IsDbgRef(&args[2])) return;
    DbgRef* sprite = CheckedRef(args, argc, 1);
    DbgRef* frame = CheckedRef(args, argc, 2);
    if (sprite == nullptr || frame == nullptr) return;
    DbgRef* function = FunctionRef(args, argc, 0);
    if (function == nullptr) return;
    auto* button = new DBGSpriteButton();
    button->functionRef = function;
    button->spriteRef = sprite;
    button->frameRef = frame;
    // The order here is the argument order, from argument 3 (width) to argument 8 (regionHeight),
    // and the loop's count of 6 must match the list. Missing ones are written as 0, while
    // background and tint below keep their defaults.
    int32_t* const numbers[] = {&button->width,   &button->height,      &button->regionX,
                                &button->regionY, &button->regionWidth, &button->regionHeight};
    for (int i = 0; i < 6; ++i) *numbers[i] = Given(args, argc, 3 + i) ? Arg_GetInt32(args, argc, 3 + i) : 0;
    if (Given(args, argc, 9)) button->background = Arg_GetUInt32(args, argc, 9);
    if (Given(args, argc, 10)) button->tint = Arg_GetUInt32(args, argc, 10);
    // The label is the button's id: "#" and its address.
    char label[32];
    std::snprintf(label, sizeof label, "#%p", static_cast<void*>(button));
    button->label = label;
    ReturnPointer(result, DebugViews_AddControl(button));
}

// A font file begins with one of these signatures; anything else would
// stop this ImGui's atlas build.
bool IsFontData(const uint8_t* data, uint32_t size) {
    static const uint8_t kSignatures[4][4] = {{0, 1, 0, 0}, {'O', 'T', 'T', 'O'}, {'t', 'r', 'u', 'e'},
                                              {'t', 't', 'c', 'f'}};
    // Guards the four-byte compare below against shorter files.
    if (size < 4) return false;
    for (const auto& signature : kSignatures) {
        if (std::memcmp(data, signature, 4) == 0) return true;
    }
    return false;
}

DV_BUILTIN(F_DbgAddFontGlyphs) {
    if (!Require(argc, 1, "dbg_add_font_glyphs")) return;
    const std::string file = ArgText(args, argc, 0);
    const int32_t pixelSize = Given(args, argc, 1) ? Arg_GetInt32(args, argc, 1) : 8;
    const int32_t rangeKind = Given(args, argc, 2) ? Arg_GetInt32(args, argc, 2) : -1;
    uint32_t size = 0;
    uint8_t* bytes = nullptr;
    // A file in the save area wins over one of the same name in the bundle. If neither exists,
    // bytes stays null and the call ends without a message.
    if (LoadSave_SaveFileExists(file.c_str())) {
        bytes = LoadSave_ReadSaveFile(file.c_str(), &size);
    } else if (LoadSave_FileExists(file.c_str())) {
        bytes = LoadSave_ReadBundleFile(file.c_str(), &size);
    }
    if (bytes == nullptr) return;
    if (!IsFontData(bytes, size)) {
        g_pOutputConsole->Output("dbg_add_font_glyphs: %s is not a font file\n", file.c_str());
        MemoryManager_Free(bytes);
        return;
    }
    // Copied because the two buffers are released differently: the file's bytes belong to
    // MemoryManager_Free, while the overlay's queue takes over a unique_ptr, which uses delete[].
    auto data = std::make_unique<uint8_t[]>(size);
    std::memcpy(data.get(), bytes, size);
    MemoryManager_Free(bytes);
    DebugOverlay_QueueFont(std::move(data), int32_t(size), pixelSize, rangeKind);
}

DV_BUILTIN(F_DbgViewDelete) {
    RValue_InitBool(&result, DebugViews_DeleteView(PointerArgument(args, argc)));
}
DV_BUILTIN(F_DbgViewExists) {
    RValue_InitBool(&result, DebugViews_ViewExists(PointerArgument(args, argc)));
}
DV_BUILTIN(F_DbgSectionDelete) {
    RValue_InitBool(&result, DebugViews_DeleteSection(PointerArgument(args, argc)));
}
DV_BUILTIN(F_DbgSectionExists) {
    RValue_InitBool(&result, DebugViews_SectionExists(PointerArgument(args, argc)));
}
DV_BUILTIN(F_DbgSetView) {
    RValue_InitBool(&result, DebugViews_SetView(PointerArgument(args, argc)));
}
DV_BUILTIN(F_DbgSetSection) {
    RValue_InitBool(&result, DebugViews_SetSection(PointerArgument(args, argc)));
}
DV_BUILTIN(F_DbgControlDelete) {
    RValue_InitBool(&result, DebugViews_DeleteControl(PointerArgument(args, argc)));
}
DV_BUILTIN(F_DbgControlExists) {
    RValue_InitBool(&result, DebugViews_ControlExists(PointerArgument(args, argc)));
}

DV_BUILTIN(F_DbgGetGamepadInput) {
    double input = -1;
    // Answers -1 when gamepad navigation is off, -3 when it listens to every pad (a stored index
    // of -1), and otherwise the pad's index, so pad 2 gives 2.
    if (g_DebugOverlayGamepad) input = g_DebugOverlayGamepadIndex == -1 ? -3 : g_DebugOverlayGamepadIndex;
    RValue_InitReal(&result, input);
}

// Rows with -1 take optional arguments, and their functions check the minimum themselves through
// Require; the others state a fixed count. Both spellings of colour lead to the same function.
const BuiltinRow kRows[] = {
    {"ref_create", -1, F_RefCreate},
    {"dbg_view", -1, F_DbgView},
    {"dbg_section", -1, F_DbgSection},
    {"dbg_slider", -1, F_DbgSlider},
    {"dbg_drop_down", -1, F_DbgDropDown},
    {"dbg_watch", -1, F_DbgWatch},
    {"dbg_same_line", 0, F_DbgSameLine},
    {"dbg_button", -1, F_DbgButton},
    {"dbg_text_input", -1, F_DbgTextInput},
    {"dbg_checkbox", -1, F_DbgCheckbox},
    {"dbg_colour", -1, F_DbgColour},
    {"dbg_color", -1, F_DbgColour},
    {"dbg_text", 1, F_DbgText},
    {"dbg_text_separator", -1, F_DbgTextSeparator},
    {"dbg_sprite", -1, F_DbgSprite},
    {"dbg_view_delete", 1, F_DbgViewDelete},
    {"dbg_view_exists", 1, F_DbgViewExists},
    {"dbg_section_delete", 1, F_DbgSectionDelete},
    {"dbg_section_exists", 1, F_DbgSectionExists},
    {"dbg_slider_int", -1, F_DbgSliderInt},
    {"dbg_add_font_glyphs", -1, F_DbgAddFontGlyphs},
    {"dbg_sprite_button", -1, F_DbgSpriteButton},
    {"dbg_set_view", 1, F_DbgSetView},
    {"dbg_set_section", 1, F_DbgSetSection},
    {"dbg_control_delete", 1, F_DbgControlDelete},
    {"dbg_control_exists", 1, F_DbgControlExists},
    {"dbg_get_gamepad_input", 0, F_DbgGetGamepadInput},
};

}  // namespace

std::span<const BuiltinRow> Builtins_DebugViewRows() {
    return kRows;
}

void Builtins_DebugViews_Reset() {
    // Names start again at "@@DbgRef0@@", so the next callable overwrites the global that an
    // earlier button used. A reference kept from before the reset would then lead to the new
    // function.
    g_functionCounter = 0;
}
