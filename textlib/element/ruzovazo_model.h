// The model class's methods that live outside its own unit: the queries
// (size, pages, per-page text and glyph data, bounding boxes), set on the
// class's statics at its first construction. Main thread only.
#pragma once

#include "textlib/textlib.h"

namespace textlib {

// Sets the model's query methods on the class statics.
void SetModelQueryMethods(vnl::Frame& frame, const vnl::Value& statics);

}  // namespace textlib
