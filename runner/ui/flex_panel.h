// Flex panel nodes: flex engine nodes with a context record each, kept in a
// table by id so that scripts hold them as "flexpanel" references. Main
// thread only.
#pragma once

#include <cstdint>

#include "runner/ui/flex/flex.h"
#include "runner/ui/ui_layer_container.h"

struct RValue;
struct ZQObjectBase;

// The reference type code of a flex panel node.
constexpr int32_t REFTYPE_FLEXPANEL = 0x8000007;

// What the runner keeps with every node, owned by the node.
struct FlexPanelContext {
    char* name;                               // owned, null when unnamed
    ZQObjectBase* data;                       // held in the object container while set
    int32_t nameHash;                         // slot id of the name, 0 when unnamed
    int32_t id;                               // index in the node table
    vn::uilayer::UILayerContainer* container; // owned, null for a plain node
};

// The style keys and the other struct keys whose slot ids FlexPanel_InitKeys
// looks up, in the order of FlexPanel_KeyName.
enum class FlexPanelKey : int32_t {
    AlignContent, AlignItems, AlignSelf, AspectRatio, Display, Flex, FlexBasis, FlexDirection, FlexGrow,
    FlexShrink, FlexWrap, GapColumn, GapRow, RowGap, Gap, JustifyContent, Direction,
    MarginLeft, MarginTop, MarginRight, MarginBottom, MarginStart, MarginEnd, MarginHorizontal, MarginVertical,
    Margin, MarginInline,
    PaddingLeft, PaddingTop, PaddingRight, PaddingBottom, PaddingStart, PaddingEnd, PaddingHorizontal,
    PaddingVertical, Padding,
    BorderLeft, BorderTop, BorderRight, BorderBottom, BorderStart, BorderEnd, BorderHorizontal, BorderVertical,
    Border, BorderWidth,
    Left, Top, Right, Bottom, Start, End, Horizontal, Vertical, Position, PositionType,
    MinWidth, MaxWidth, MinHeight, MaxHeight, Width, Height,
    Nodes, Name, Data, HadOverflow, Value, Unit, LayerElements, ClipContent,
    Count
};

// The struct key text of a key.
const char* FlexPanel_KeyName(FlexPanelKey key);
// The slot id of a key; -1 before FlexPanel_InitKeys has run.
int32_t FlexPanel_KeySlot(FlexPanelKey key);
// Looks up the slot id of every key (once; the slot of "nodes" tells).
void FlexPanel_InitKeys();

// Start-up, before the game data is read: makes the one shared
// configuration and starts ids at 0.
void FlexPanel_Init();
// The runner's end: frees every node still in the table with its context,
// the measure-function array and the configuration; the next start-up
// begins again at id 0.
void FlexPanel_Shutdown();
// The shared configuration (null outside a run).
YGConfigRef FlexPanel_Config();

// A new root node with the next id, owning container (may be null). Null
// when the ids are used up or outside a run.
YGNodeRef FlexPanel_CreateNode(vn::uilayer::UILayerContainer* container);
// Deletes a node; recursive deletes its subtree, else its children become
// roots and stay valid.
void FlexPanel_DeleteNode(YGNodeRef node, bool recursive);
// Pre-order search of node's subtree (node first): by exact name when name
// is not null, else by name hash.
YGNodeRef FlexPanel_FindNode(YGNodeRef node, const char* name, int32_t nameHash);
int32_t FlexPanel_GetNodeId(YGNodeRef node);
vn::uilayer::UILayerContainer* FlexPanel_GetContainer(YGNodeRef node);
// True when the node's measure-function element is not undefined.
bool FlexPanel_HasMeasureFunction(YGNodeRef node);
// The node's measure-function element (a script value), null without one.
RValue* FlexPanel_MeasureFunctionSlot(YGNodeRef node);
// Stores a copy of the value as the node's measure-function element (an
// array store with the write barrier); nothing for a node without an id.
void FlexPanel_StoreMeasureFunction(YGNodeRef node, const RValue* value);
// Replaces the node's name (null clears it) and its name hash.
void FlexPanel_SetName(YGNodeRef node, const char* name);
// Replaces the context's data struct (null clears it).
void FlexPanel_SetData(FlexPanelContext* context, ZQObjectBase* data);
FlexPanelContext* FlexPanel_GetContext(YGNodeRef node);
// The node with an id, or null when never issued or deleted.
YGNodeRef FlexPanel_NodeById(int32_t id);
// Ids issued so far (the next id).
int32_t FlexPanel_IdCount();
// The node of a "flexpanel" reference argument, checked against the ids
// issued and the table ("%s argument %d invalid reference to (%s) ...");
// null when rejected.
YGNodeRef FlexPanel_GetNodeArg(const RValue* args, int32_t count, int32_t index, bool quiet);
// For the debugger: the struct of the node with the id
// (FlexPanel_NodeToStruct), unset when there is none.
void FlexPanel_NodeToStructById(int32_t id, RValue* out);
