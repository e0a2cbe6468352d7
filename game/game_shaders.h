// The shader side of the game's data: programs from GLSL sources in
// assets/shaders, the shared prelude under shaders/common included at build
// time, and the pass-through placeholder for gaps and rows without a source.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "game/game_assets.h"

namespace game {

// The palette as GLSL constants: PAL_<NAME> per colour (upper case), and
// PALETTE with PALETTE_SIZE entries in the file's order. It is what
// `#include "common/palette.glsl"` gives a shader.
std::string PaletteGlsl(const std::vector<PaletteColour>& palette);

// The shaders, one entry per checked entry: a row whose source names a
// pixel stage ("shaders/<name>.fsh") is compiled from it and from
// "<name>.vsh" beside it, or the standard vertex stage
// (shaders/common/standard.vsh) when there is none; the others and the gaps
// are the placeholder program (texture times vertex colour) under their
// names, and stay placeholders for the check. Compiled entries get their
// file, uniforms and samplers in checked. False with each problem as
// "file:line: text" in errors.
bool CompileShaders(const AssetFolder& folder, std::vector<databuild::CheckedAsset>* checked,
                    std::optional<std::vector<databuild::ShaderDescription>>* out, std::vector<std::string>* errors);

}  // namespace game
