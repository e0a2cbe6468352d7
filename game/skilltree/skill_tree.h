// What the skill tree's script functions share with its controller.
#pragma once

#include <cstdint>

#include "runner/vm/authoring.h"

namespace game {

// The index of the first of self's nodes whose id equals id under the
// runtime's equality, -1 for none (self is the controller).
int32_t SkillTreeFindNode(vnl::Frame& f, const vnl::Value& id);

}  // namespace game
