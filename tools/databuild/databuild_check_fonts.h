// The check's part for fonts and texts: every compiled font's own checks and
// the coverage of the drawn texts by the fonts that draw them.
#pragma once

#include <vector>

#include "tools/databuild/databuild_check.h"

namespace databuild {

// Adds the findings of the compiled fonts (in index order) and then of the
// texts (the code's, then the text table's) to findings.
void CheckFontsAndTexts(const CodeUses& uses, const CheckedAssets& data, std::vector<Finding>* findings);

}  // namespace databuild
