// A fake particle area for the room tests: live systems by id with their
// asset, origin, position, angle and automatic-draw flag, made by element
// instantiation, which records every transform a step gives a system and
// every draw (colour, alpha, the world matrix at the draw). Installed as the
// room element services' particle entries; tests only.
#pragma once

#include <map>
#include <vector>

#include "runner/gfx/matrix.h"
#include "runner/room/room_elements.h"

namespace roomtest {

struct FakeParticleDraw {
    int32_t systemId;
    uint32_t colour;
    float alpha;
    Matrix4 world;
};

struct FakeParticleSystems {
    std::map<int32_t, ParticleSystemInfo> systems;
    std::vector<std::pair<int32_t, Matrix4>> steps;
    std::vector<FakeParticleDraw> draws;

    static FakeParticleSystems& Get() {
        static FakeParticleSystems fake;
        return fake;
    }
    // Puts the fake's entries into the services (the others kept).
    static void Install(RoomElementServices* services) {
        Get() = FakeParticleSystems{};
        services->particleSystemFind = [](int32_t id, ParticleSystemInfo* info) {
            auto it = Get().systems.find(id);
            if (it == Get().systems.end()) return false;
            if (info != nullptr) *info = it->second;
            return true;
        };
        services->particleAssetExists = [](int32_t asset) { return asset >= 0; };
        services->particleAssetInstantiate = [](int32_t asset, int32_t, LayerParticleElement*, int32_t id) {
            ParticleSystemInfo info;
            info.asset = asset;
            Get().systems[id] = info;
        };
        services->particleSystemStep = [](int32_t id, const Matrix4& transform) {
            Get().systems[id].matrix = transform;
            Get().steps.emplace_back(id, transform);
        };
        services->particleSystemDraw = [](int32_t id, uint32_t colour, float alpha) {
            Matrix4 world;
            GR_GetMatrix(MATRIX_WORLD, &world);
            Get().draws.push_back({id, colour, alpha, world});
        };
    }
};

// Where a matrix takes the point (x, y).
inline std::pair<float, float> Apply(const Matrix4& m, float x, float y) {
    return {x * m.m[0][0] + y * m.m[1][0] + m.m[3][0], x * m.m[0][1] + y * m.m[1][1] + m.m[3][1]};
}

}  // namespace roomtest
