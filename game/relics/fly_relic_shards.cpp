// The flight relic's figure of ten glass shards: the broken figure on the
// ground and the assembled one above the origin, the shake that spreads
// from shard to shard, the spiralling flight between the two figures, the
// hover of the assembled figure, and the Draw event that draws the shards.
// Every pose is [dx, dy, angle] relative to the instance.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "game/player/player_shared.h"
#include "game/relics/fly_relic.h"

VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(shard_sprites);
VNL_VAR(shards_rest);
VNL_VAR(shards_active);
VNL_VAR(shards_current);
VNL_VAR(shards_start_flight);
VNL_VAR(hover_offsets);
VNL_VAR(anim_timer);
VNL_VAR(total_shake_time);
VNL_VAR(vortex_duration);
VNL_VAR(hover_timer);
VNL_VAR(hover_speed);
VNL_VAR(hover_amp_y);
VNL_VAR(hover_amp_x);
VNL_VAR(hover_amp_rot);
VNL_FUNC(random_range);
VNL_FUNC(array_create);
VNL_FUNC(draw_sprite_ext);

namespace {

using game::fly_relic::Count;
using game::fly_relic::Real;

constexpr int32_t kShards = 10;
constexpr double kPi = std::numbers::pi;

struct Pose {
    double dx, dy, angle;
};
struct Shard {
    int32_t sprite;
    Pose rest;
    Pose active;
};
// Shards 3 and 4 share their assembled pose: the wing cover over the wing.
constexpr Shard kShardTable[kShards] = {
    {game::spr_shard_0, {-100, 15, 0}, {-10, -100, 0}}, {game::spr_shard_1, {85, 35, -90}, {30, -110, 0}},
    {game::spr_shard_2, {-90, 15, 180}, {-20, -60, 0}}, {game::spr_shard_3, {30, 25, 180}, {-20, -30, 0}},
    {game::spr_shard_4, {-20, 20, 90}, {-20, -30, 0}},  {game::spr_shard_5, {15, 25, 90}, {10, -30, 0}},
    {game::spr_shard_6, {-60, 5, 0}, {40, -30, 0}},     {game::spr_shard_7, {70, 20, 270}, {60, -60, 0}},
    {game::spr_shard_8, {-5, 34, 90}, {60, -30, 0}},    {game::spr_shard_9, {8, 30, 0}, {30, -60, 0}},
};

vnl::Value Triple(vnl::Frame& f, double a, double b, double c) { return vnl::Array(f, {a, b, c}); }
vnl::Value Triple(vnl::Frame& f, const Pose& pose) { return Triple(f, pose.dx, pose.dy, pose.angle); }

// Entry i of a pose list as a pose; zeros for an entry that is not one.
Pose PoseAt(vnl::Frame& f, const LinkRecord& list, int32_t i) {
    const vnl::Value poses = vnl::Get(f, list);
    if (i >= Count(f, poses)) return {0, 0, 0};
    const vnl::Value pose = vnl::Index(poses, i);
    if (Count(f, pose) < 3) return {0, 0, 0};
    return {vnl::Index(pose, 0).Real(), vnl::Index(pose, 1).Real(), vnl::Index(pose, 2).Real()};
}

double RandomRange(vnl::Frame& f, double low, double high) {
    return vnl::Call(f, vnl_fn_random_range, low, high).Real();
}

double Lerp(double from, double to, double amount) { return from + (to - from) * amount; }

// The shards a pose list may move: no more than the figure has.
int32_t Shards(vnl::Frame& f, const LinkRecord& list) {
    return std::min(kShards, Count(f, vnl::Get(f, list)));
}

}  // namespace

namespace game::fly_relic {

void CreateShards(vnl::Frame& f) {
    f.Line(60);
    vnl::Value offsets = vnl::Array(f, {});
    vnl::Set(f, vnl_var_hover_offsets, offsets);
    for (int32_t i = 0; i < kShards; ++i) {
        // Drawn one after the other, in this order, from the engine's generator.
        const double phase = i * 1.35 + RandomRange(f, -0.5, 0.5);
        const double rateY = RandomRange(f, 0.8, 1.2);
        const double rateX = RandomRange(f, 0.7, 1.3);
        vnl::SetElement(f, vnl_var_hover_offsets, i, Triple(f, phase, rateY, rateX));
    }
    f.Line(66);
    vnl::Set(f, vnl_var_shard_sprites, vnl::Array(f, {}));
    vnl::Set(f, vnl_var_shards_rest, vnl::Array(f, {}));
    vnl::Set(f, vnl_var_shards_active, vnl::Array(f, {}));
    vnl::Set(f, vnl_var_shards_current, vnl::Array(f, {}));
    for (int32_t i = 0; i < kShards; ++i) {
        const Shard& shard = kShardTable[i];
        vnl::SetElement(f, vnl_var_shard_sprites, i, game::SpriteRef(shard.sprite));
        vnl::SetElement(f, vnl_var_shards_rest, i, Triple(f, shard.rest));
        vnl::SetElement(f, vnl_var_shards_active, i, Triple(f, shard.active));
        vnl::SetElement(f, vnl_var_shards_current, i, Triple(f, shard.rest));
    }
    f.Line(90);
    vnl::Set(f, vnl_var_shards_start_flight, vnl::Call(f, vnl_fn_array_create, kShards));
}

// Shard i shakes from step i × d on, around its broken pose (never adding
// up noise), its amplitude growing by 0.08 a step up to 2.5; on the last
// shake step each pose as drawn is kept as the flight's start.
void ShakeStep(vnl::Frame& f) {
    const double timer = Real(f, vnl_var_anim_timer);
    const double shake = Real(f, vnl_var_total_shake_time);
    const double d = shake / 10;
    const int32_t count = Shards(f, vnl_var_shards_rest);
    for (int32_t i = 0; i < count; ++i) {
        f.Line(100);
        if (game::LessEqual(i * d, timer)) {
            const double a = std::min(2.5, (timer - i * d) * 0.08);
            const Pose rest = PoseAt(f, vnl_var_shards_rest, i);
            const double dx = rest.dx + RandomRange(f, -a, a);
            const double dy = rest.dy + RandomRange(f, -a, a);
            const double angle = rest.angle + RandomRange(f, -1.5 * a, 1.5 * a);
            vnl::SetElement(f, vnl_var_shards_current, i, Triple(f, dx, dy, angle));
        }
        f.Line(108);
        if (game::Equal(timer, shake)) {
            vnl::SetElement(f, vnl_var_shards_start_flight, i, Triple(f, PoseAt(f, vnl_var_shards_current, i)));
        }
    }
}

// From the shake's end poses to the assembled figure along a smoothstep,
// circling an ellipse that swells and falls back, the swarm lifted at
// mid-flight, each shard turning one full turn more than its angle needs.
void FlightStep(vnl::Frame& f) {
    const double t = (Real(f, vnl_var_anim_timer) - Real(f, vnl_var_total_shake_time)) / Real(f, vnl_var_vortex_duration);
    const double e = t * t * (3 - 2 * t);
    const double swell = std::sin(kPi * e);
    const double lift = swell * 35;
    const int32_t count = std::min(Shards(f, vnl_var_shards_start_flight), Shards(f, vnl_var_shards_active));
    for (int32_t i = 0; i < count; ++i) {
        f.Line(120);
        const Pose s = PoseAt(f, vnl_var_shards_start_flight, i);
        const Pose g = PoseAt(f, vnl_var_shards_active, i);
        const double spin = 3 * kPi * e + i * (kPi / 5);
        const double lx = Lerp(s.dx, g.dx, e);
        const double ly = Lerp(s.dy, g.dy, e);
        vnl::SetElement(f, vnl_var_shards_current, i,
                        Triple(f, lx + std::cos(spin) * lift, ly - swell * 20 + std::sin(spin) * lift * 0.35,
                               Lerp(s.angle, g.angle + 360, e)));
    }
}

// The assembled figure bobbing on each shard's own phases and rates,
// faded in over the first two units of the clock so it leaves the landing
// pose without a jump.
void HoverStep(vnl::Frame& f) {
    f.Line(130);
    const double timer = Real(f, vnl_var_hover_timer) + Real(f, vnl_var_hover_speed);
    vnl::Set(f, vnl_var_hover_timer, timer);
    const double fade = std::min(1.0, timer / 2);
    const double ampY = Real(f, vnl_var_hover_amp_y);
    const double ampX = Real(f, vnl_var_hover_amp_x);
    const double ampRot = Real(f, vnl_var_hover_amp_rot);
    const int32_t count = std::min(Shards(f, vnl_var_hover_offsets), Shards(f, vnl_var_shards_active));
    for (int32_t i = 0; i < count; ++i) {
        f.Line(134);
        const Pose h = PoseAt(f, vnl_var_hover_offsets, i);  // phase, rate y, rate x
        const Pose g = PoseAt(f, vnl_var_shards_active, i);
        const double u = timer + h.dx;
        const double oy = (std::sin(u * h.dy) * 0.7 + std::sin(u * h.dy * 1.8) * 0.3) * ampY * fade;
        const double ox = std::cos(u * h.angle * 0.8) * ampX * fade;
        const double orot = std::sin(u * 1.2) * ampRot * fade;
        vnl::SetElement(f, vnl_var_shards_current, i, Triple(f, g.dx + ox, g.dy + oy, g.angle + orot));
    }
}

}  // namespace game::fly_relic

// The ten shards at their present poses, later ones over earlier ones.
void vnl_Object_obj_fly_relic_Draw_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_fly_relic_Draw_0", self, other);
    const double x = Real(f, vnl_var_x), y = Real(f, vnl_var_y);
    const vnl::Value sprites = vnl::Get(f, vnl_var_shard_sprites);
    const int32_t count = std::min(Count(f, sprites), Shards(f, vnl_var_shards_current));
    for (int32_t i = 0; i < count; ++i) {
        f.Line(1);
        const Pose pose = PoseAt(f, vnl_var_shards_current, i);
        vnl::Call(f, vnl_fn_draw_sprite_ext, vnl::Index(sprites, i), 0, x + pose.dx, y + pose.dy, 1, 1, pose.angle,
                  0xFFFFFF, 1);
    }
}
