// The transition programs in the game's data take exactly the inputs
// of their kind's table: its uniforms and samplers under those names, with
// the base texture and the standard vertex stage's matrices, and nothing
// else (a stray input would be fed by nobody).
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "game/transition/transition_kinds.h"
#include "tests/game/game_assets_data.h"

namespace transition_shaders_test {

std::set<std::string> Names(const std::vector<std::string>& declared) {
    std::set<std::string> out;
    for (const std::string& entry : declared) out.insert(entry.substr(0, entry.find(':')));
    return out;
}

TEST(TransitionShaders, EachProgramTakesExactlyItsKindsUniformsAndSamplers) {
    const game::GameData& data = GameAssetsData();
    const auto& shaders = data.checked[vnl::AssetKind::Shader];
    for (const game::TransitionKind& kind : game::TransitionKinds()) {
        SCOPED_TRACE(kind.name);
        ASSERT_LT(size_t(kind.shader), shaders.size());
        const databuild::CheckedAsset& shader = shaders[size_t(kind.shader)];
        EXPECT_FALSE(shader.placeholder) << shader.name << " has a source of its own";
        std::set<std::string> uniforms = {"vn_Matrices"}, samplers = {"vn_BaseTexture"};
        // "page_flip" and "page_peel" share one program and its handles.
        for (const game::TransitionKind& same : game::TransitionKinds()) {
            if (same.shader != kind.shader) continue;
            for (const game::KindHandle& handle : same.handles) {
                (handle.sampler ? samplers : uniforms).insert(handle.name);
            }
            // "black_hole" looks its sampler up in every frame: no handle variable.
            for (const game::KindTexture& texture : same.textures) samplers.insert(texture.samplerName);
        }
        EXPECT_EQ(Names(shader.uniforms), uniforms);
        EXPECT_EQ(Names(shader.samplers), samplers);
    }
}

}  // namespace transition_shaders_test
