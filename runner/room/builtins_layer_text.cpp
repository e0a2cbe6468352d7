// Script built-ins of text elements: creating, destroying and finding them
// on a layer, and setting and reading their position, scale, angle, colour,
// alpha, font, origin, text, alignment, spacing, frame and wrapping. An
// element laid out by a UI layer takes its position and scale through the
// UI layers' services instead.
#include <cstring>
#include <memory>

#include "runner/core/arguments.h"
#include "runner/core/room.h"
#include "runner/core/shared_string.h"
#include "runner/gfx/text/font_table.h"
#include "runner/room/builtins_layer_support.h"
#include "runner/room/builtins_layers.h"
#include "runner/room/layer.h"
#include "runner/room/room_elements.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/vm_error.h"

namespace {

using namespace layerbuiltins;

using T = LayerTextElement;
constexpr int32_t K = LAYER_ELEMENT_TEXT;

T* FindText(RValue* args, int argc) { return FindElementAs<T>(args, argc, K); }

// The font in argument index, checked against the font table (a reference
// error raised for one outside it; -1 then).
int32_t FontArgument(RValue* args, int argc, int index) {
    // Font_GetCount() is asked on each call, so the limit follows the font table as it stands at
    // that moment.
    return Arg_GetRefIndexChecked(args, argc, index, int32_t(kRefFont), Font_GetCount(), nullptr, false, false);
}

// Makes the element's text an owned copy of text; a text of the game data
// stays where it is, an earlier copy is freed.
void SetOwnedText(T* element, const char* text) {
    // The text must not be null. The length leaves out the final zero, hence the extra byte: "abc"
    // has length 3 and takes 4 bytes.
    const size_t length = std::strlen(text);
    std::unique_ptr<char[]> copy(new char[length + 1]);
    std::memcpy(copy.get(), text, length + 1);
    // The new copy is complete before this assignment frees the earlier one, so text may even
    // point into the element's present text.
    element->textCopy = std::move(copy);
    // The reading pointer has to follow at once, since after the move it may still point at the
    // copy just freed.
    element->text = element->textCopy.get();
}

// Arguments are layer, x, y, font and text. The result stays -1 on each path that raises an error
// and returns, and becomes the new id only at the end.
void F_LayerTextCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 5, "layer_textitem_create")) return;
    constexpr const char* kNoLayer = "layer_textitem_create() - could not find specified layer in current room\n";
    // This first lookup only decides whether to go on: with no such layer, the call ends before a
    // struct's toString can run. The layer found is not kept, because it could be gone after the
    // arguments are read.
    if (Room_GetTargetRoom() == nullptr || FindLayer(args, argc, 0) == nullptr) {
        VM_RaiseError("%s", kNoLayer);
        return;
    }
    // Every argument is read before the element is taken, so that an error
    // raised by a reader leaves nothing behind; the layer is looked up again
    // after them, since rendering a struct as the text runs its toString.
    const int32_t font = FontArgument(args, argc, 3);
    const float x = Arg_GetFloat(args, argc, 1), y = Arg_GetFloat(args, argc, 2);
    // The text is read after the numbers and the font, because it is the value whose reading may
    // run script code. Only the room and layer lookups stand between this and the copy made in
    // SetOwnedText.
    const char* text = Arg_GetString(args, argc, 4);
    CRoom* room = Room_GetTargetRoom();
    RoomLayer* layer = FindLayer(args, argc, 0);
    // The script run by toString may have removed the layer or changed the target room, so the
    // same error can still be raised here. No element has been taken yet, so nothing needs giving
    // back.
    if (room == nullptr || layer == nullptr) {
        VM_RaiseError("%s", kNoLayer);
        return;
    }
    auto* element = static_cast<T*>(ElementPool_Alloc(K));
    element->font = font;
    element->x = x;
    element->y = y;
    // The element gets a copy of its own because it outlives the call's arguments. This comes
    // before PlaceNewElement, so the text is already there when the element is instantiated.
    SetOwnedText(element, text);
    Real(result, PlaceNewElement(room, layer, element));
}

// Answers -1 whether or not an element was removed, so a script cannot tell the two apart by the
// result.
void F_LayerTextDestroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 1, "layer_text_destroy")) return;
    DestroyElementById(args, argc);
}

// layer_text_x and layer_text_y take no count check: a short call reads
// undefined through the argument readers.
template <float T::*Field, UIElementChange Move>
void F_LayerTextPosition(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // The answer is 0 whether the element was found, missing or moved through its UI layer.
    Real(result, 0);
    SetElementPosition<T, Field, Move>(args, argc, K);
}

// layer_text_xscale and layer_text_yscale, unchecked as the position: on a
// UI layer only the UI element's scale changes.
template <float T::*Field, UIElementChange Scale>
void F_LayerTextScale(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, 0);
    T* element = FindText(args, argc);
    if (element == nullptr) return;
    const float value = Arg_GetFloat(args, argc, 1);
    // The UI element is given the scale itself, not a difference: going from 1.5 to 2 passes 2,
    // where a position setter would pass 0.5. No layout is run first, as the old value is not
    // needed. The element's own field is left alone here, so a getter called straight afterwards
    // reads what that field still holds.
    if (LaidOutByUILayer(element)) {
        Room_ElementServices().changeUIElement(element->uiElement, Scale, value);
    } else {
        element->*Field = value;
    }
}

// The font is checked only once the element is found.
void F_LayerTextFont(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, 0);
    if (!CountIsNamed(argc, 2, "layer_text_font")) return;
    if (T* e = FindText(args, argc)) e->font = FontArgument(args, argc, 1);
}

void F_LayerTextText(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, 0);
    if (!CountIsNamed(argc, 2, "layer_text_text")) return;
    // This lookup only spares the reading of the text when the element is missing, so a struct's
    // toString does not run for nothing. Its pointer is dropped on purpose.
    if (FindText(args, argc) == nullptr) return;
    // Found again once the text is read: rendering a struct runs its toString.
    const char* text = Arg_GetString(args, argc, 1);
    // The element may have been removed while the text was read. The second lookup then gives null
    // and the text is discarded.
    if (T* e = FindText(args, argc)) SetOwnedText(e, text);
}

// Alignments keep the low 8 bits of the number.
template <uint8_t T::*Field, const char* Name>
void F_LayerTextAlign(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, 0);
    if (!CountIsNamed(argc, 2, Name)) return;
    // The mask brings the number into the range of the uint8_t field: 257 is stored as 1 and -1 as
    // 255. Reading it back gives the stored value, not the one passed.
    if (T* e = FindText(args, argc)) e->*Field = uint8_t(Arg_GetInt32(args, argc, 1) & 0xFF);
}

// Answers -1 even when the flag was set. The value is reduced to true or false, which is why
// layer_text_get_wrap can only give back 1 or 0 for it.
void F_LayerTextWrap(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 2, "layer_text_wrap")) return;
    if (T* e = FindText(args, argc)) e->wrap = Arg_GetBool(args, argc, 1);
}

// layer_text_get_x and layer_text_get_y, unchecked.
template <float T::*Field>
void F_LayerTextGetPosition(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Without a count check, a wrong count does not answer -1 as the shared float getters do; a
    // missing element gives 0. The value is the coordinate held in the element, read without
    // asking a UI layer for a new layout.
    Real(result, 0);
    if (T* e = FindText(args, argc)) Real(result, e->*Field);
}

// A found element answers a font reference, while a wrong count or a missing element leaves the
// plain number 0, so the type of the result differs as well as its value.
void F_LayerTextGetFont(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, 0);
    if (!CountIsNamed(argc, 1, "layer_text_get_font")) return;
    if (T* e = FindText(args, argc)) Ref(result, kRefFont, e->font);
}

void F_LayerTextGetText(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, 0);
    if (!CountIsNamed(argc, 1, "layer_text_get_text")) return;
    // A null text is answered as an empty string. The number 0 set above remains only for a wrong
    // count or a missing element, so a script can tell a missing element from one without text.
    if (T* e = FindText(args, argc)) Value_SetString(&result, e->text != nullptr ? e->text : "");
}

// The alignment as an int32 value.
template <uint8_t T::*Field, const char* Name>
void F_LayerTextGetAlign(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, 0);
    if (!CountIsNamed(argc, 1, Name)) return;
    if (T* e = FindText(args, argc)) {
        // The init call below writes a fresh value, so the 0 set at the start is released first,
        // in the same order as in Bool. A missing element keeps that 0, a real and not an int32.
        RValue_Free(&result);
        RValue_InitInt32(&result, e->*Field);
    }
}

void F_LayerTextGetWrap(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 1, "layer_text_get_wrap")) return;
    // From here on -1 is no longer possible: it stands for a wrong count alone, while 0 means
    // either no wrapping or no such element.
    Real(result, 0);
    if (T* e = FindText(args, argc)) Real(result, e->wrap ? 1 : 0);
}

// There are no names for the position and scale setters or for the position getters, since those
// take no count check and so have no message to fill in.
constexpr char kExists[] = "layer_text_exists", kGetId[] = "layer_text_get_id", kAngle[] = "layer_text_angle",
               kBlend[] = "layer_text_blend", kAlpha[] = "layer_text_alpha", kXOrigin[] = "layer_text_xorigin",
               kYOrigin[] = "layer_text_yorigin", kOrigin[] = "layer_text_origin", kHAlign[] = "layer_text_halign",
               kVAlign[] = "layer_text_valign", kCharSpacing[] = "layer_text_charspacing",
               kLineSpacing[] = "layer_text_linespacing", kParagraphSpacing[] = "layer_text_paragraphspacing",
               kFrameW[] = "layer_text_framew", kFrameH[] = "layer_text_frameh", kWrapMode[] = "layer_text_wrapmode",
               kGetXScale[] = "layer_text_get_xscale", kGetYScale[] = "layer_text_get_yscale",
               kGetAngle[] = "layer_text_get_angle", kGetBlend[] = "layer_text_get_blend",
               kGetAlpha[] = "layer_text_get_alpha", kGetXOrigin[] = "layer_text_get_xorigin",
               kGetYOrigin[] = "layer_text_get_yorigin", kGetOrigin[] = "layer_text_get_origin",
               kGetHAlign[] = "layer_text_get_halign", kGetVAlign[] = "layer_text_get_valign",
               kGetCharSpacing[] = "layer_text_get_charspacing", kGetLineSpacing[] = "layer_text_get_linespacing",
               kGetParagraphSpacing[] = "layer_text_get_paragraphspacing", kGetFrameW[] = "layer_text_get_framew",
               kGetFrameH[] = "layer_text_get_frameh", kGetWrapMode[] = "layer_text_get_wrapmode";

// Defaults for a missing element are chosen row by row and differ from the sprite family's: alpha
// gives 1 here and 0 there, blend 0xFFFFFF here and 0 there. Frame width and height give -1, the
// same as their answer to a wrong count, so those two cases look alike to a script. The count in a
// row is separate from the one checked inside the function and must be kept equal to it.
const BuiltinRow kLayerTextBuiltins[] = {
    {"layer_text_create", 5, F_LayerTextCreate},
    {"layer_text_destroy", 1, F_LayerTextDestroy},
    {"layer_text_exists", 2, F_ElementExists<K, kExists>},
    {"layer_text_get_id", 2, F_ElementIdByName<K, kGetId>},
    {"layer_text_x", 2, F_LayerTextPosition<&T::x, UI_ELEMENT_MOVE_X>},
    {"layer_text_y", 2, F_LayerTextPosition<&T::y, UI_ELEMENT_MOVE_Y>},
    {"layer_text_xscale", 2, F_LayerTextScale<&T::xscale, UI_ELEMENT_SCALE_X>},
    {"layer_text_yscale", 2, F_LayerTextScale<&T::yscale, UI_ELEMENT_SCALE_Y>},
    {"layer_text_angle", 2, F_SetElementFloat<T, K, &T::angle, kAngle>},
    {"layer_text_blend", 2, F_SetElementBlend<T, K, kBlend>},
    {"layer_text_alpha", 2, F_SetElementFloat<T, K, &T::alpha, kAlpha>},
    {"layer_text_font", 2, F_LayerTextFont},
    {"layer_text_xorigin", 2, F_SetElementFloat<T, K, &T::xorigin, kXOrigin>},
    {"layer_text_yorigin", 2, F_SetElementFloat<T, K, &T::yorigin, kYOrigin>},
    {"layer_text_origin", 2, F_SetElementInt<T, K, &T::origin, kOrigin>},
    {"layer_text_text", 2, F_LayerTextText},
    {"layer_text_halign", 2, F_LayerTextAlign<&T::halign, kHAlign>},
    {"layer_text_valign", 2, F_LayerTextAlign<&T::valign, kVAlign>},
    {"layer_text_charspacing", 2, F_SetElementFloat<T, K, &T::charSpacing, kCharSpacing>},
    {"layer_text_linespacing", 2, F_SetElementFloat<T, K, &T::lineSpacing, kLineSpacing>},
    {"layer_text_paragraphspacing", 2, F_SetElementFloat<T, K, &T::paragraphSpacing, kParagraphSpacing>},
    {"layer_text_framew", 2, F_SetElementFloat<T, K, &T::frameWidth, kFrameW>},
    {"layer_text_frameh", 2, F_SetElementFloat<T, K, &T::frameHeight, kFrameH>},
    {"layer_text_wrap", 2, F_LayerTextWrap},
    {"layer_text_wrapmode", 2, F_SetElementInt<T, K, &T::wrapMode, kWrapMode>},
    {"layer_text_get_x", 1, F_LayerTextGetPosition<&T::x>},
    {"layer_text_get_y", 1, F_LayerTextGetPosition<&T::y>},
    {"layer_text_get_xscale", 1, F_GetElementFloat<T, K, &T::xscale, kGetXScale, 1>},
    {"layer_text_get_yscale", 1, F_GetElementFloat<T, K, &T::yscale, kGetYScale, 1>},
    {"layer_text_get_angle", 1, F_GetElementFloat<T, K, &T::angle, kGetAngle, 0>},
    {"layer_text_get_blend", 1, F_GetElementBlend<T, K, kGetBlend, 0xFFFFFF>},
    {"layer_text_get_alpha", 1, F_GetElementFloat<T, K, &T::alpha, kGetAlpha, 1>},
    {"layer_text_get_font", 1, F_LayerTextGetFont},
    {"layer_text_get_xorigin", 1, F_GetElementFloat<T, K, &T::xorigin, kGetXOrigin, 0>},
    {"layer_text_get_yorigin", 1, F_GetElementFloat<T, K, &T::yorigin, kGetYOrigin, 0>},
    {"layer_text_get_origin", 1, F_GetElementInt<T, K, &T::origin, kGetOrigin, 0>},
    {"layer_text_get_text", 1, F_LayerTextGetText},
    {"layer_text_get_halign", 1, F_LayerTextGetAlign<&T::halign, kGetHAlign>},
    {"layer_text_get_valign", 1, F_LayerTextGetAlign<&T::valign, kGetVAlign>},
    {"layer_text_get_charspacing", 1, F_GetElementFloat<T, K, &T::charSpacing, kGetCharSpacing, 0>},
    {"layer_text_get_linespacing", 1, F_GetElementFloat<T, K, &T::lineSpacing, kGetLineSpacing, 0>},
    {"layer_text_get_paragraphspacing", 1, F_GetElementFloat<T, K, &T::paragraphSpacing, kGetParagraphSpacing, 0>},
    {"layer_text_get_framew", 1, F_GetElementFloat<T, K, &T::frameWidth, kGetFrameW, -1>},
    {"layer_text_get_frameh", 1, F_GetElementFloat<T, K, &T::frameHeight, kGetFrameH, -1>},
    {"layer_text_get_wrap", 1, F_LayerTextGetWrap},
    {"layer_text_get_wrapmode", 1, F_GetElementInt<T, K, &T::wrapMode, kGetWrapMode, 0>},
};

}  // namespace

// A row added to the table is registered by this loop with no other change here. The names are
// string literals, which last as long as the program does.
void Builtins_LayerText_Register() {
    for (const BuiltinRow& e : kLayerTextBuiltins) Function_Add(e.name, e.function, e.argc);
}
