// The input built-in variables over the frame state of input_state.h.
#include "runner/input/builtin_variables_input.h"

#include "runner/core/instance.h"
#include "runner/core/rvalue.h"
#include "runner/core/shared_string.h"
#include "runner/input/input_state.h"
#include "runner/input/virtual_keys.h"
#include "runner/core/utf8.h"
#include "runner/vm/builtin_variables.h"

namespace {

// Serves script reads and writes of the input variables by passing them to the input state
// functions or to hooks that another layer installs. Each getter fills the given value and returns
// true; each setter takes what it can use from the script value and returns true even when it
// ignores the write. The hooks are one file-wide struct whose members are tested before each call,
// so the variables can be used before any hook is installed. Registration ties the script names to
// these functions.
InputVariableHooks g_hooks{};

// Hands every number to the script as a real, integers such as key codes included, and returns
// true so that a getter can end with this call.
bool Real(RValue* result, double value) {
    RValue_AssignReal(result, value);
    return true;
}

// Instances on a GUI-space UI layer see the mouse in GUI coordinates.
bool OnGuiLayer(const ZQObjectBase* self) {
    // The kind test has to come before the cast: only an object of the instance kind may be read
    // as a CInstance. A null self counts as not being on such a layer.
    return self && self->objectKind == OBJECT_KIND_INSTANCE &&
           (static_cast<const CInstance*>(self)->instanceFlags &
            INSTANCE_FLAG_GUI_SPACE_UI_LAYER) != 0;
}

bool GetMouseX(ZQObjectBase* self, int32_t, RValue* r) {
    // Both axes are read although one is returned, because the GUI transform takes the whole
    // point.
    float windowX = float(Input_DeviceRawX(0));
    float windowY = float(Input_DeviceRawY(0));
    // The layer test goes ahead of the room hook, so one variable can give different numbers to
    // two instances in the same frame.
    if (OnGuiLayer(self)) return Real(r, Input_TransformX(windowX, windowY));
    return Real(r, g_hooks.mouseRoomX ? g_hooks.mouseRoomX() : windowX);
}

bool GetMouseY(ZQObjectBase* self, int32_t, RValue* r) {
    float windowX = float(Input_DeviceRawX(0));
    float windowY = float(Input_DeviceRawY(0));
    if (OnGuiLayer(self)) return Real(r, Input_TransformY(windowX, windowY));
    return Real(r, g_hooks.mouseRoomY ? g_hooks.mouseRoomY() : windowY);
}

bool GetMouseButton(ZQObjectBase*, int32_t, RValue* r) {
    return Real(r, IO_GetMouseButton(0));
}
bool SetMouseButton(ZQObjectBase*, int32_t, const RValue* v) {
    // Values outside 1..5 are ignored by the setter.
    IO_SetMouseButton(BuiltinVariable_Round(v), 0);
    return true;
}
bool GetMouseLastButton(ZQObjectBase*, int32_t, RValue* r) {
    return Real(r, IO_GetMouseLastButton(0));
}
bool SetMouseLastButton(ZQObjectBase*, int32_t, const RValue* v) {
    IO_SetMouseLastButton(BuiltinVariable_Round(v), 0);
    return true;
}

bool GetKeyboardKey(ZQObjectBase*, int32_t, RValue* r) {
    return Real(r, IO_GetCurrentKey());
}
bool SetKeyboardKey(ZQObjectBase*, int32_t, const RValue* v) {
    IO_SetCurrentKey(BuiltinVariable_Round(v));
    return true;
}
bool GetKeyboardLastKey(ZQObjectBase*, int32_t, RValue* r) {
    return Real(r, IO_GetLastKey());
}
bool SetKeyboardLastKey(ZQObjectBase*, int32_t, const RValue* v) {
    IO_SetLastKey(BuiltinVariable_Round(v));
    return true;
}

bool GetKeyboardLastChar(ZQObjectBase*, int32_t, RValue* r) {
    // Zeroed in full, so a code of 0 or below, which skips the encoding, reads back as empty text.
    char text[8] = {};
    int32_t code = IO_GetLastChar();
    // The encoder's return value is the byte count and so the place of the terminator. Code 233
    // takes two bytes and the terminator goes to text[2]; the longest UTF-8 form, four bytes,
    // still fits.
    if (code > 0) text[UTF8_EncodeChar(text, uint32_t(code))] = '\0';
    Value_SetString(r, text);
    return true;
}
bool SetKeyboardLastChar(ZQObjectBase*, int32_t, const RValue* v) {
    // A value that is not a string leaves the last character as it was, without an error.
    if (RValue_Kind(v) != VALUE_STRING || !v->str || !v->str->text) return true;
    // The whole first character: its first byte alone would turn any
    // character beyond ASCII into a negative code that reads back as "".
    IO_SetLastChar(int32_t(UTF8_PeekChar(v->str->text)));
    return true;
}

bool GetKeyboardString(ZQObjectBase*, int32_t, RValue* r) {
    Value_SetString(r, IO_GetKeyboardString());
    return true;
}
bool SetKeyboardString(ZQObjectBase*, int32_t, const RValue* v) {
    // Unlike keyboard_lastchar, a value that is not a string does not leave the old text in place
    // but replaces it.
    bool text = RValue_Kind(v) == VALUE_STRING && v->str && v->str->text;
    IO_SetKeyboardString(text ? v->str->text : "");
    return true;
}

bool GetCursorSprite(ZQObjectBase*, int32_t, RValue* r) {
    return Real(r, g_hooks.cursorSprite ? g_hooks.cursorSprite() : -1);
}
bool SetCursorSprite(ZQObjectBase*, int32_t, const RValue* v) {
    if (g_hooks.setCursorSprite) g_hooks.setCursorSprite(BuiltinVariable_Round(v));
    return true;
}

}  // namespace

void Input_SetVariableHooks(const InputVariableHooks* hooks) {
    // Null resets every member to null at once, which sends the getters back to their fallbacks. A
    // new struct replaces the old one whole, so hooks from two callers do not add up.
    g_hooks = hooks ? *hooks : InputVariableHooks{};
}

const InputVariableHooks& Input_VariableHooks() { return g_hooks; }

void Input_RegisterBuiltinVariables() {
    // The two position variables are registered without a setter; the others pass a getter and a
    // setter.
    Variable_BuiltIn_Add("mouse_x", GetMouseX, nullptr);
    Variable_BuiltIn_Add("mouse_y", GetMouseY, nullptr);
    Variable_BuiltIn_Add("mouse_button", GetMouseButton, SetMouseButton);
    Variable_BuiltIn_Add("mouse_lastbutton", GetMouseLastButton, SetMouseLastButton);
    Variable_BuiltIn_Add("keyboard_key", GetKeyboardKey, SetKeyboardKey);
    Variable_BuiltIn_Add("keyboard_lastkey", GetKeyboardLastKey, SetKeyboardLastKey);
    Variable_BuiltIn_Add("keyboard_lastchar", GetKeyboardLastChar, SetKeyboardLastChar);
    Variable_BuiltIn_Add("keyboard_string", GetKeyboardString, SetKeyboardString);
    Variable_BuiltIn_Add("cursor_sprite", GetCursorSprite, SetCursorSprite);
}
