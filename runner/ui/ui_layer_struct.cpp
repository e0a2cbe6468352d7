// UI-layer elements in struct form: the element structs of a node struct's
// "layerElements" read into the container of a flex panel made on an
// existing node, and every element written back as a struct of the same
// shape.
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "runner/core/arguments.h"
#include "runner/core/gc.h"
#include "runner/core/instance.h"
#include "runner/core/object.h"
#include "runner/core/object_kinds.h"
#include "runner/core/object_slots.h"
#include "runner/core/reference.h"
#include "runner/core/rvalue.h"
#include "runner/core/scoped_value.h"
#include "runner/core/value_array.h"
#include "runner/gfx/text/font_table.h"
#include "runner/object/object_type.h"
#include "runner/sprite/sprite.h"
#include "runner/ui/flex_panel.h"
#include "runner/ui/ui_layer.h"
#include "runner/ui/ui_layer_layout.h"
#include "runner/vm/code.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/script_object.h"
#include "runner/vm/variable_clone.h"
#include "runner/vm/vm_error.h"

namespace vn::uilayer {

namespace {

// Turns element structs from scripts into UI-layer elements and back. ReadElements passes each
// array entry to ReadElement, whose type text picks a reader; the readers pull their keys through
// one ElementReader, which remembers what was asked for so that leftover members can be raised.
// ElementsToArray goes the other way through each element's WriteToStruct, and the Add helpers
// write the same key names the readers look up. Both directions may run script code, so arrays and
// structs are held, and state is copied or looked up again, around those calls.
constexpr uint32_t kRefSprite = 0x1000001, kRefFont = 0x1000006, kRefSequence = 0x1000009;

// Existence is judged by asking the sequenceSize service for a size and dropping the numbers. With
// no such service set, each index is refused and no sequence element can be read.
bool SequenceExists(int32_t index) {
    float w = 0.0f, h = 0.0f;
    const UILayerServices& services = UILayer_Services();
    return services.sequenceSize != nullptr && services.sequenceSize(index, &w, &h);
}

// One element struct being read: every key read is marked used, so that
// the members left over can be reported.
class ElementReader {
public:
    explicit ElementReader(ZQObjectBase* item) : item_(item) {}

    // The member of a key when present (and marks it used), else null.
    const RValue* Find(const char* key) {
        const int32_t slot = Variable_FindName(key);
        const RValue* value = slot >= 0 ? item_->FindMember(slot) : nullptr;
        if (value == nullptr || RValue_Kind(value) == VALUE_UNSET) return nullptr;
        // Marked before the caller converts the value, so a member of the wrong kind is not
        // reported as unknown as well. An unset value never gets here and counts as absent.
        used_.push_back(slot);
        return value;
    }
    // A required key's member; raises and answers null when absent.
    const RValue* Required(const char* key) {
        const RValue* value = Find(key);
        if (value == nullptr) VM_RaiseError("Required key '%s' missing in flexpanel struct", key);
        return value;
    }
    // The typed getters hand the member to the argument converters as a list of one, count 1 and
    // index 0, so keys convert as built-in arguments do. The default is used only for an absent
    // key, not for a bad value.
    int32_t Int(const char* key, int32_t otherwise) {
        const RValue* v = Find(key);
        return v != nullptr ? Arg_GetInt32(v, 1, 0) : otherwise;
    }
    float Real(const char* key, float otherwise) {
        const RValue* v = Find(key);
        return v != nullptr ? static_cast<float>(Arg_GetReal(v, 1, 0)) : otherwise;
    }
    bool Bool(const char* key, bool otherwise) {
        const RValue* v = Find(key);
        return v != nullptr ? Arg_GetBool(v, 1, 0) : otherwise;
    }
    // A text member copied out (its rendering may run script code); false
    // when absent.
    bool Text(const char* key, std::string* out) {
        const RValue* v = Find(key);
        if (v == nullptr) return false;
        const char* text = Arg_GetString(v, 1, 0);
        // A null rendering becomes empty text but still counts as present.
        out->assign(text != nullptr ? text : "");
        return true;
    }
    // The flex keys; false (raised) for an anchor of no Origin's name.
    bool Flex(FlexElementProperties* flex) {
        flex->flexVisible = Bool("flexVisible", true);
        std::string anchor;
        // Without the key the anchor keeps the value FlexElementProperties starts with. A given
        // name must match a row of OriginNames exactly, letter case included.
        if (Text("flexAnchor", &anchor)) {
            bool known = false;
            for (const OriginName& origin : OriginNames) {
                if (anchor == origin.name) {
                    flex->flexAnchor = origin.value;
                    known = true;
                }
            }
            if (!known) {
                VM_RaiseError("Invalid enum constant '%s' in flexpanel struct", anchor.c_str());
                return false;
            }
        }
        flex->flexStretchWidth = Bool("flexStretchWidth", false);
        flex->flexStretchHeight = Bool("flexStretchHeight", false);
        flex->flexTileHorizontal = Bool("flexTileHorizontal", false);
        flex->flexTileVertical = Bool("flexTileVertical", false);
        flex->flexStretchKeepAspect = Bool("flexStretchKeepAspect", false);
        return true;
    }
    // Raises for every member no key read, in member order.
    void ReportUnknown() {
        for (int32_t slot : Object_MemberSlots(item_)) {
            bool used = false;
            for (int32_t u : used_) used = used || u == slot;
            if (!used) VM_RaiseError("Unknown property '%s' in flexpanel element data", Variable_NameOf(nullptr, slot));
        }
    }

private:
    // Borrowed: ReadElements holds the struct for as long as the reader exists.
    ZQObjectBase* item_;
    // A key fetched twice, as "type" is by Required and then Text, is listed twice; ReportUnknown
    // only asks whether a slot occurs, so that does no harm.
    std::vector<int32_t> used_;
};

// The index of a reference member (required), checked; -1 when absent or
// refused (both raised).
int32_t CheckedIndex(const RValue* value, uint32_t typeCode, int32_t maximum) {
    if (value == nullptr) return -1;
    return Arg_GetRefIndexChecked(value, 1, 0, int32_t(typeCode), maximum, nullptr, false, false);
}
// Same contract as CheckedIndex, but a callback decides whether the index exists instead of an
// upper limit. Objects, sequences and fonts go this way, sprites through the limit.
int32_t ValidatedIndex(const RValue* value, uint32_t typeCode, RefIndexValidator valid) {
    if (value == nullptr) return -1;
    return Arg_GetRefIndexValidated(value, 1, 0, int32_t(typeCode), valid, false, false);
}

// The order and flex keys every kind has; false when the element is not
// to be built.
bool ReadCommon(ElementReader& r, int32_t* elementOrder, FlexElementProperties* flex) {
    *elementOrder = r.Int("elementOrder", 0);
    // Looked up only to mark it used. Every WriteToStruct here puts out an elementId, so without
    // this line a struct written and read back would be reported for it.
    r.Find("elementId");
    return r.Flex(flex);
}

// A new struct holding the variables of source, its methods bound to
// source rebound to the new struct; owned (in the object container).
ZQObjectBase* CopyVariables(ZQObjectBase* source) {
    RValue copy;
    Value_NewScriptStruct(&copy);
    Struct_RebindMethodsInto(copy.obj, source);
    ObjectContainer_Add(copy.obj);
    return copy.obj;
}

// Both tests that can refuse the element come before the variables are copied, so a refused
// instance leaves no copied struct behind in the object container. Keep any new refusal above that
// copy.
std::unique_ptr<UILayerElement> ReadInstance(ElementReader& r) {
    auto element = std::make_unique<UILayerInstance>();
    InstanceElementData& d = element->data;
    if (!ReadCommon(r, &d.elementOrder, &d.flex)) return nullptr;
    d.instanceObjectIndex = ValidatedIndex(r.Required("instanceObjectIndex"), REF_OBJECT, Object_Exists);
    if (d.instanceObjectIndex < 0) return nullptr;
    // Accepted because WriteToStruct puts it out, but its value is not taken over.
    r.Find("instanceId");
    if (const RValue* variables = r.Find("instanceVariables")) {
        // A value that is not a struct is passed over without an error, and instanceVariables
        // keeps its initial value.
        if (RValue_Kind(variables) == VALUE_OBJECT && variables->obj != nullptr)
            d.instanceVariables = CopyVariables(variables->obj);
    }
    d.instanceOffsetX = r.Real("instanceOffsetX", 0.0f);
    d.instanceOffsetY = r.Real("instanceOffsetY", 0.0f);
    d.instanceScaleX = r.Real("instanceScaleX", 1.0f);
    d.instanceScaleY = r.Real("instanceScaleY", 1.0f);
    d.instanceImageSpeed = r.Real("instanceImageSpeed", 1.0f);
    d.instanceImageIndex = r.Real("instanceImageIndex", 1.0f);
    // Read as signed and stored as the same 32 bits, so -1 becomes 0xFFFFFFFF.
    d.instanceColour = uint32_t(r.Int("instanceColour", 0));
    d.instanceAngle = r.Real("instanceAngle", 0.0f);
    // The writers put out data.elementOrder and not depth, so a later change to depth alone does
    // not show in the written struct.
    element->depth = d.elementOrder;
    return element;
}

// The keys of sequences and sprites, which differ only in their prefix.
void ReadGraphic(ElementReader& r, const std::string& prefix, int32_t colour, GraphicElementData* d) {
    // With prefix "sprite", the name "ScaleX" looks up "spriteScaleX". The joined string is a
    // temporary that lives until the end of the full statement, long enough for the c_str() passed
    // to the reader.
    auto key = [&prefix](const char* name) { return prefix + name; };
    d->offsetX = r.Real(key("OffsetX").c_str(), 0.0f);
    d->offsetY = r.Real(key("OffsetY").c_str(), 0.0f);
    d->scaleX = r.Real(key("ScaleX").c_str(), 1.0f);
    d->scaleY = r.Real(key("ScaleY").c_str(), 1.0f);
    // The default differs by kind: sequences pass 0 and sprites pass -1, which is stored with all
    // 32 bits set.
    d->colour = uint32_t(r.Int(key("Colour").c_str(), colour));
    d->imageSpeed = r.Real(key("ImageSpeed").c_str(), 1.0f);
    d->speedType = r.Int(key("SpeedType").c_str(), 0);
    // The one key that differs in more than its prefix: sequenceHeadPosition against
    // spriteImageIndex. AddGraphic makes the same choice, so the two must change together.
    d->imageIndex = r.Real(key(prefix == "sequence" ? "HeadPosition" : "ImageIndex").c_str(), 0.0f);
    d->angle = r.Real(key("Angle").c_str(), 0.0f);
}

// One body serves both asset kinds, with E choosing the element class and the way its index is
// checked. The index is read here and not in ReadGraphic because a bad one ends the reading before
// the remaining keys are fetched.
template <typename E>
std::unique_ptr<UILayerElement> ReadGraphicElement(ElementReader& r, const char* prefix, const char* indexKey,
                                                   int32_t colour) {
    auto element = std::make_unique<E>();
    GraphicElementData& d = element->data;
    if (!ReadCommon(r, &d.elementOrder, &d.flex)) return nullptr;
    const RValue* index = r.Required(indexKey);
    d.assetIndex = std::is_same_v<E, UILayerSpriteGraphic>
                       ? CheckedIndex(index, kRefSprite, Sprite_Count())
                       : ValidatedIndex(index, kRefSequence, SequenceExists);
    if (d.assetIndex < 0) return nullptr;
    ReadGraphic(r, prefix, colour, &d);
    element->depth = d.elementOrder;
    return element;
}

// Only the font and the text are required; the other keys fall back to the defaults given here,
// such as scale 1 and offset 0.
std::unique_ptr<UILayerElement> ReadText(ElementReader& r) {
    auto element = std::make_unique<UILayerTextItem>();
    TextElementData& d = element->data;
    if (!ReadCommon(r, &d.elementOrder, &d.flex)) return nullptr;
    d.textFontIndex = ValidatedIndex(r.Required("textFontIndex"), kRefFont, Font_IsValid);
    if (d.textFontIndex < 0) return nullptr;
    d.textOffsetX = r.Real("textOffsetX", 0.0f);
    d.textOffsetY = r.Real("textOffsetY", 0.0f);
    d.textScaleX = r.Real("textScaleX", 1.0f);
    d.textScaleY = r.Real("textScaleY", 1.0f);
    d.textAngle = r.Real("textAngle", 0.0f);
    d.textColour = uint32_t(r.Int("textColour", 0));
    d.textOriginX = r.Real("textOriginX", 0.0f);
    d.textOriginY = r.Real("textOriginY", 0.0f);
    d.textOrigin = r.Int("textOrigin", 0);
    // Required serves only to raise when the key is absent; Text then finds the key again and does
    // the conversion. Empty text is accepted.
    if (r.Required("textText") == nullptr) return nullptr;
    r.Text("textText", &d.textText);
    d.textAlignment = r.Int("textAlignment", 0);
    d.textCharacterSpacing = r.Real("textCharacterSpacing", 0.0f);
    d.textLineSpacing = r.Real("textLineSpacing", 0.0f);
    d.textParagraphSpacing = r.Real("textParagraphSpacing", 0.0f);
    d.textFrameWidth = r.Real("textFrameWidth", 0.0f);
    d.textFrameHeight = r.Real("textFrameHeight", 0.0f);
    d.textWrap = r.Bool("textWrap", false);
    // Taken as an integer and reduced to a flag: 0 gives false, and 1 or 2 gives true.
    d.textWrapMode = r.Int("textWrapMode", 0) != 0;
    element->depth = d.elementOrder;
    return element;
}

// One element struct; null when nothing is built (the reason raised).
std::unique_ptr<UILayerElement> ReadElement(ZQObjectBase* item) {
    ElementReader r(item);
    std::string type;
    std::unique_ptr<UILayerElement> element;
    // Required raises for a missing key and stops the test there, so a struct without a type
    // builds nothing. Type names are compared exactly, letter case included.
    if (r.Required("type") != nullptr && r.Text("type", &type)) {
        if (type == "Instance") {
            element = ReadInstance(r);
        } else if (type == "Sequence") {
            element = ReadGraphicElement<UILayerSequenceGraphic>(r, "sequence", "sequenceIndex", 0);
        } else if (type == "Sprite") {
            element = ReadGraphicElement<UILayerSpriteGraphic>(r, "sprite", "spriteIndex", -1);
        } else if (type == "Text") {
            element = ReadText(r);
        } else {
            VM_RaiseError("Unknown layer element type '%s' in flexpanel element data", type.c_str());
        }
    }
    // Has to follow the readers, because it raises for each member whose key has not been asked
    // for yet. A key added to a writer needs a matching read above, or structs written here are
    // reported when read back.
    r.ReportUnknown();
    return element;
}

// ---- writing

void AddReal(ZQObjectBase* s, const char* key, double value) { s->AddRealByName(key, value, PROPERTY_ALL); }
void AddBool(ZQObjectBase* s, const char* key, bool value) { s->AddBoolByName(key, value, PROPERTY_ALL); }
void AddText(ZQObjectBase* s, const char* key, const char* value) { s->AddStringByName(key, value, PROPERTY_ALL); }
// The type code and index are packed into one reference value. A negative index keeps its bits
// through the cast, so -1 goes in as 0xFFFFFFFF.
void AddRef(ZQObjectBase* s, const char* key, uint32_t typeCode, int32_t index) {
    s->AddRefByName(key, RValue_MakeRef(typeCode, uint32_t(index)), PROPERTY_ALL);
}

// An anchor outside the ten (a damaged chunk) is written as Custom.
const char* AnchorName(Origin anchor) {
    const int32_t a = int32_t(anchor);
    // The table is indexed by the enum's number here, so its rows must stay in the order of
    // Origin's values. ElementReader::Flex searches by name and takes the row's own value, so it
    // does not depend on that order.
    return a >= 0 && a < 10 ? OriginNames[a].name : "Custom";
}

void AddFlex(ZQObjectBase* s, const FlexElementProperties& flex) {
    AddBool(s, "flexVisible", flex.flexVisible);
    AddText(s, "flexAnchor", AnchorName(flex.flexAnchor));
    AddBool(s, "flexStretchWidth", flex.flexStretchWidth);
    AddBool(s, "flexStretchHeight", flex.flexStretchHeight);
    AddBool(s, "flexTileHorizontal", flex.flexTileHorizontal);
    AddBool(s, "flexTileVertical", flex.flexTileVertical);
    AddBool(s, "flexStretchKeepAspect", flex.flexStretchKeepAspect);
}

// Unlike CopyVariables, this does not add the struct to the object container. A caller that runs
// script code before handing it on must hold it, as UILayerInstance::WriteToStruct does.
ZQObjectBase* NewStruct() {
    RValue value;
    Value_NewScriptStruct(&value);
    return value.obj;
}

// The keys of sequences and sprites after the index, by prefix.
void AddGraphic(ZQObjectBase* s, const std::string& prefix, const GraphicElementData& d) {
    auto key = [&prefix](const char* name) { return prefix + name; };
    AddReal(s, key("OffsetX").c_str(), d.offsetX);
    AddReal(s, key("OffsetY").c_str(), d.offsetY);
    AddReal(s, key("ScaleX").c_str(), d.scaleX);
    AddReal(s, key("ScaleY").c_str(), d.scaleY);
    // The signed cast writes 0xFFFFFFFF as -1 instead of 4294967295, the form in which the reader
    // takes its sprite default.
    AddReal(s, key("Colour").c_str(), double(int32_t(d.colour)));
    AddReal(s, key("ImageSpeed").c_str(), d.imageSpeed);
    AddReal(s, key("SpeedType").c_str(), d.speedType);
    AddReal(s, key(prefix == "sequence" ? "HeadPosition" : "ImageIndex").c_str(), d.imageIndex);
    AddReal(s, key("Angle").c_str(), d.angle);
}

}  // namespace

UILayerFlexPanel::UILayerFlexPanel(YGNodeRef existing, const RValue* elementArray, bool clip) {
    AttachNode(existing);
    clipContent = clip;
    // A null array is allowed and adds no elements. Reading comes last because it may run script
    // code, and by then the node is attached and the clip flag set.
    if (elementArray != nullptr) ReadElements(elementArray);
}

// Appends in array order. A bad entry is raised and skipped, so positions can shift: with a good,
// a bad and a good entry, the third becomes the second element added.
void UILayerContainer::ReadElements(const RValue* elementArray) {
    // Held through the script code the readers' conversions may run.
    ScopedValue scoped;
    RValue& held = scoped.value;
    RValue_Copy(&held, elementArray);
    const ObjectContainerHold holdArray(held.arr != nullptr ? held.arr->owner : nullptr);
    // The length is asked for again on each round, since script code run by a conversion may have
    // changed the array.
    for (int32_t i = 0; i < Array_Length(&held); ++i) {
        const RValue* item = Array_GetElement(&held, i);
        // An entry that is no struct gets the same message as a struct without a type, and the
        // loop goes on with the next one.
        if (item == nullptr || RValue_Kind(item) != VALUE_OBJECT || item->obj == nullptr) {
            VM_RaiseError("Required key '%s' missing in flexpanel struct", "type");
            continue;
        }
        // The hold on the array does not cover an entry that script code replaces while it is
        // being read, so the struct gets a hold of its own.
        const ObjectContainerHold hold(item->obj);
        if (std::unique_ptr<UILayerElement> element = ReadElement(item->obj)) elements.push_back(std::move(element));
    }
}

void UILayerContainer::ElementsToArray(RValue* out) {
    Array_FromReals(out, nullptr, 0);
    // Nothing else reaches the array while the elements' code runs.
    const ObjectContainerHold hold(out->arr != nullptr ? out->arr->owner : nullptr);
    // An instance's struct runs its pre-creation code, which may destroy
    // this container: it is found again by its node after each element.
    const int32_t id = nodeId_;
    for (size_t i = 0;; ++i) {
        UILayerContainer* container = FlexPanel_GetContainer(FlexPanel_NodeById(id));
        // The identity test must stay first: if the container is gone, elements belongs to a
        // destroyed object, and the short circuit keeps it from being touched. The size is read
        // afresh because the code may also add or remove elements. Stopping early leaves the
        // structs gathered so far in the array.
        if (container != this || i >= elements.size()) break;
        RValue item;
        RValue_InitObject(&item, elements[i]->WriteToStruct());
        Array_PushValue(out, &item);
    }
}

// The variables come from the stored struct when there is one, else from running the pre-creation
// code on an empty struct. Past the local copies no member of this element is read, and new code
// here must keep to that.
ZQObjectBase* UILayerInstance::WriteToStruct() {
    // Taken before the pre-creation code runs: it may destroy this element.
    const InstanceElementData d = data;
    const int32_t placed = placedInstanceId, elementId = roomElementId;
    ZQObjectBase* variables = nullptr;
    if (d.instanceVariables != nullptr) {
        variables = NewStruct();
        // The caller gets a new struct with its methods rebound, not the stored one itself.
        Struct_RebindMethodsInto(variables, d.instanceVariables);
    } else {
        variables = NewStruct();
        // When no code is found, instanceVariables is written as an empty struct.
        if (CCode* code = Code_Get(d.preCreationCode)) {
            // Only this local pointer refers to the new struct while the code runs, so it needs
            // the hold to outlast a collection.
            const ObjectContainerHold hold(variables);
            RValue result;
            RValue_InitUndefined(&result);
            // The struct stands in for the instance as both self and other, so variables the code
            // assigns on self land in it as members.
            auto* self = reinterpret_cast<CInstance*>(variables);
            Code_ExecuteOrReport(self, self, code, &result, 0);
            RValue_Free(&result);
        }
    }
    ZQObjectBase* s = NewStruct();
    AddText(s, "type", "Instance");
    AddFlex(s, d.flex);
    AddReal(s, "elementOrder", d.elementOrder);
    AddRef(s, "instanceObjectIndex", REF_OBJECT, d.instanceObjectIndex);
    s->AddObjectByName("instanceVariables", variables, PROPERTY_ALL);
    AddReal(s, "instanceOffsetX", d.instanceOffsetX);
    AddReal(s, "instanceOffsetY", d.instanceOffsetY);
    AddReal(s, "instanceScaleX", d.instanceScaleX);
    AddReal(s, "instanceScaleY", d.instanceScaleY);
    AddReal(s, "instanceImageSpeed", d.instanceImageSpeed);
    AddReal(s, "instanceImageIndex", d.instanceImageIndex);
    AddReal(s, "instanceColour", double(int32_t(d.instanceColour)));
    AddReal(s, "instanceAngle", d.instanceAngle);
    AddRef(s, "instanceId", REF_INSTANCE, placed);
    AddReal(s, "elementId", elementId);
    return s;
}

// Runs no script code itself, so data is read in place and not copied first as for instances. The
// order of keys varies between the writers, which does not matter to the readers, as they look
// keys up by name.
ZQObjectBase* UILayerSequenceGraphic::WriteToStruct() {
    ZQObjectBase* s = NewStruct();
    AddText(s, "type", "Sequence");
    AddReal(s, "elementId", roomElementId);
    AddFlex(s, data.flex);
    AddReal(s, "elementOrder", data.elementOrder);
    AddRef(s, "sequenceIndex", kRefSequence, data.assetIndex);
    AddGraphic(s, "sequence", data);
    return s;
}

ZQObjectBase* UILayerSpriteGraphic::WriteToStruct() {
    ZQObjectBase* s = NewStruct();
    AddText(s, "type", "Sprite");
    AddFlex(s, data.flex);
    AddReal(s, "elementOrder", data.elementOrder);
    AddRef(s, "spriteIndex", kRefSprite, data.assetIndex);
    AddGraphic(s, "sprite", data);
    AddReal(s, "elementId", roomElementId);
    return s;
}

ZQObjectBase* UILayerTextItem::WriteToStruct() {
    ZQObjectBase* s = NewStruct();
    const TextElementData& d = data;
    AddText(s, "type", "Text");
    AddReal(s, "elementId", roomElementId);
    AddReal(s, "elementOrder", d.elementOrder);
    AddFlex(s, d.flex);
    AddRef(s, "textFontIndex", kRefFont, d.textFontIndex);
    AddReal(s, "textOffsetX", d.textOffsetX);
    AddReal(s, "textOffsetY", d.textOffsetY);
    AddReal(s, "textScaleX", d.textScaleX);
    AddReal(s, "textScaleY", d.textScaleY);
    AddReal(s, "textAngle", d.textAngle);
    AddReal(s, "textColour", double(int32_t(d.textColour)));
    AddReal(s, "textOriginX", d.textOriginX);
    AddReal(s, "textOriginY", d.textOriginY);
    AddReal(s, "textOrigin", d.textOrigin);
    AddText(s, "textText", d.textText.c_str());
    AddReal(s, "textAlignment", d.textAlignment);
    AddReal(s, "textCharacterSpacing", d.textCharacterSpacing);
    AddReal(s, "textLineSpacing", d.textLineSpacing);
    AddReal(s, "textParagraphSpacing", d.textParagraphSpacing);
    AddReal(s, "textFrameWidth", d.textFrameWidth);
    AddReal(s, "textFrameHeight", d.textFrameHeight);
    AddBool(s, "textWrap", d.textWrap);
    AddBool(s, "textWrapMode", d.textWrapMode);
    return s;
}

}  // namespace vn::uilayer
