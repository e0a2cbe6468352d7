// The member slots of a script object in its own member order.
#pragma once

#include <cstdint>
#include <vector>

struct ZQObjectBase;

// The slots of the members that hold a value, in the object's member order:
// a snapshot taken before code that may change the map runs (members are
// looked up again by slot when visited). Empty for null.
std::vector<int32_t> Object_MemberSlots(const ZQObjectBase* object);
