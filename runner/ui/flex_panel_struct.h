// Flex panel trees as script structs (or JSON text of the same shape): a
// struct per node with style keys named like CSS flexbox properties, "name",
// "data", the child structs in "nodes" and the UI-layer elements in
// "layerElements"; applied to a node, and written back from one leaving out
// every style that still has its default. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "runner/ui/flex/flex.h"

struct RValue;
struct ZQObjectBase;

// How deep "nodes" may nest in a struct applied to a node (JSON text is cut
// at 128 levels by its parser already).
constexpr int32_t FLEXPANEL_MAX_STRUCT_DEPTH = 256;

// Applies a node struct to a node: its members in member order (a later one
// winning where two set one property), then the element container, the
// display none of the container and the children of "nodes" (replacing the
// node's children, which are detached, not deleted). Not a struct, or one
// without members: nothing. False when this node or one built from its
// "nodes" met an unknown key (each written to the console and kept as the
// last style error text). Wrong kinds and a struct found again inside
// itself or nested too deep raise runtime errors.
bool FlexPanel_StructToNode(YGNodeRef node, const RValue* value);
// The node as a new plain struct in out (raw storage): only the styles that
// differ from their defaults, then "nodes" and the container's elements.
void FlexPanel_NodeToStruct(YGNodeRef node, RValue* out);
// Parses JSON text and applies the object it holds to the node; a text that
// does not parse raises "json parsing error - %s" with the parser's reason
// and answers false, as does an unknown key.
bool FlexPanel_JsonToNode(YGNodeRef node, const char* text);

// A length as a member: points as a real, percent as text ("50%",
// "12.50%"), auto as "auto"; nothing for an undefined one.
void FlexPanel_WriteValue(ZQObjectBase* object, int32_t slot, YGValue value);
// The value rules of a length: a number is points; a text is read with
// strtod, a "%" after the number making it a percentage; "auto" (its first
// four characters) is auto where there is an auto setter, else 0 points.
void FlexPanel_ApplySize(YGNodeRef node, const RValue* value, void (*point)(YGNodeRef, float),
                         void (*percent)(YGNodeRef, float), void (*automatic)(YGNodeRef));
void FlexPanel_ApplyEdge(YGNodeRef node, const RValue* value, YGEdge edge, void (*point)(YGNodeRef, YGEdge, float),
                         void (*percent)(YGNodeRef, YGEdge, float));

// The last "unknown flexpanel style key ..." text ("" before any).
const std::string& FlexPanel_LastStyleError();
