// obj_enemy_spawner and scr_spawn_enemy_from_pool: the cave's butterflies
// and fish around the camera. The spawner makes ten creatures of each kind
// once, parked in the global pools; each step it parks the creatures that
// drifted beyond one view size from the view, and on a cooldown per kind
// wakes a pooled one at a random spot just outside the view with the
// current biome's soul, up to the biome's limit.
#include <algorithm>

#include "game/creatures/creatures_shared.h"

VNL_GLOBAL(butterfly_pool);
VNL_GLOBAL(fish_pool);
VNL_GLOBAL(selected_biome);
VNL_GLOBAL(biomes);
VNL_GLOBAL(butterfly_bonus);
VNL_GLOBAL(fish_bonus);
VNL_GLOBAL(butterfly_spawn_cd);
VNL_GLOBAL(fish_spawn_cd);
VNL_GLOBAL(scr_spawn_enemy_from_pool);
VNL_VAR(in_pool);
VNL_VAR(visible);
VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(hp);
VNL_VAR(max_hp);
VNL_VAR(light_color);
VNL_VAR(drop_item_id);
VNL_VAR(drop_item_name);
VNL_VAR(drop_item_icon);
VNL_VAR(drop_item_color);
VNL_VAR(drop_item_price);
VNL_VAR(drop_item_process_time);
VNL_VAR(item_id);
VNL_VAR(name);
VNL_VAR(icon);
VNL_VAR(color);
VNL_VAR(price);
VNL_VAR(process_time);
VNL_VAR(enemies);
VNL_VAR(butterfly);
VNL_VAR(fish);
VNL_VAR(base_count);
VNL_VAR(max_count);
VNL_VAR(tilemap_id);
VNL_VAR(biome_id);
VNL_VAR(butterfly_timer);
VNL_VAR(fish_timer);
VNL_VAR(max_spawn_attempts);
VNL_VAR(view_camera);
VNL_VAR(room_width);
VNL_VAR(room_height);
VNL_FUNC(ds_list_create);
VNL_FUNC(ds_list_add);
VNL_FUNC(ds_list_size);
VNL_FUNC(ds_list_find_value);
VNL_FUNC(ds_list_destroy);
VNL_FUNC(ds_exists);
VNL_FUNC(instance_create_layer);
VNL_FUNC(instance_exists);
VNL_FUNC(layer_get_id);
VNL_FUNC(layer_tilemap_get_id);
VNL_FUNC(camera_get_view_x);
VNL_FUNC(camera_get_view_y);
VNL_FUNC(camera_get_view_width);
VNL_FUNC(camera_get_view_height);
VNL_FUNC(random_range);
VNL_FUNC(point_in_rectangle);
VNL_FUNC(tilemap_get_at_pixel);
VNL_FUNC(struct_get);
VNL_FUNC(struct_exists);

namespace enemy_spawner {

// The ds kind number of a list.
constexpr double kListKind = 2;

double Real(vnl::Frame& f, const LinkRecord& variable) { return vnl::Get(f, variable).Real(); }

// The area in which creatures live: the view grown by one view size on
// every side and held to the room, and the view itself.
struct Zone {
    double x1, y1, x2, y2;
    double cx, cy, cw, ch;
};

// What differs between the two kinds.
struct Kind {
    int32_t object;
    const LinkRecord& pool;
    const LinkRecord& member;
    const LinkRecord& bonus;
    const LinkRecord& timer;
    const LinkRecord& cooldown;
    // Butterflies refuse spawn points in a wall; fish swim through walls.
    bool avoidWalls;
};

const Kind kButterfly = {game::obj_butterfly, vnl_global_butterfly_pool, vnl_var_butterfly, vnl_global_butterfly_bonus,
                         vnl_var_butterfly_timer, vnl_global_butterfly_spawn_cd, true};
const Kind kFish = {game::obj_fish, vnl_global_fish_pool, vnl_var_fish, vnl_global_fish_bonus,
                    vnl_var_fish_timer, vnl_global_fish_spawn_cd, false};

void Park(vnl::Frame& f) {
    vnl::Set(f, vnl_var_in_pool, true);
    vnl::Set(f, vnl_var_visible, false);
    vnl::Set(f, vnl_var_x, game::kParkedAt);
    vnl::Set(f, vnl_var_y, game::kParkedAt);
}

// Ten parked creatures of the kind in a new list, the kind's global pool.
void FillPool(vnl::Frame& f, const Kind& kind) {
    const vnl::Value pool = vnl::Call(f, vnl_fn_ds_list_create);
    vnl::SetGlobal(kind.pool, pool);
    for (int32_t i = 0; i < game::kCreaturePoolSize; ++i) {
        const vnl::Value creature = vnl::Call(f, vnl_fn_instance_create_layer, game::kParkedAt, game::kParkedAt,
                                              "Instances", game::ObjectRef(kind.object));
        vnl::SetOn(f, creature, vnl_var_in_pool, true);
        vnl::SetOn(f, creature, vnl_var_visible, false);
        vnl::Call(f, vnl_fn_ds_list_add, pool, creature);
    }
}

// Parks the live creatures of the kind that left the zone and answers how
// many are left in it (dying ones count).
int32_t CountAndRecycle(vnl::Frame& f, const Kind& kind, const Zone& zone) {
    int32_t count = 0;
    vnl::With(f, game::ObjectRef(kind.object), [&] {
        if (vnl::Get(f, vnl_var_in_pool).Bool()) return;
        const double x = Real(f, vnl_var_x), y = Real(f, vnl_var_y);
        if (game::Less(x, zone.x1) || game::Less(zone.x2, x) || game::Less(y, zone.y1) || game::Less(zone.y2, y)) {
            Park(f);
        } else {
            ++count;
        }
    });
    return count;
}

// A spawn point just outside the view, and the first pooled creature of
// the kind woken there; at most max_spawn_attempts points are tried.
void SpawnOne(vnl::Frame& f, const Kind& kind, const Zone& zone, const vnl::Value& data) {
    const double attempts = Real(f, vnl_var_max_spawn_attempts);
    const vnl::Value tilemap = vnl::Get(f, vnl_var_tilemap_id);
    for (double attempt = 0; game::Less(attempt, attempts); ++attempt) {
        f.Line(40);
        const vnl::Value sx = vnl::Call(f, vnl_fn_random_range, zone.x1, zone.x2);
        const vnl::Value sy = vnl::Call(f, vnl_fn_random_range, zone.y1, zone.y2);
        if (vnl::Call(f, vnl_fn_point_in_rectangle, sx, sy, zone.cx, zone.cy, zone.cx + zone.cw, zone.cy + zone.ch)
                .Bool()) {
            continue;
        }
        if (kind.avoidWalls && !game::IsMinusOne(tilemap) &&
            game::IsWall(vnl::Call(f, vnl_fn_tilemap_get_at_pixel, tilemap, sx, sy).Real())) {
            continue;
        }
        f.Line(46);
        vnl::Call(f, vnl_self_vnl_Script_scr_spawn_enemy_from_pool, vnl::GetGlobal(kind.pool), sx, sy, data);
        return;
    }
}

// Below the biome's limit the kind's timer counts; at the cooldown it
// restarts and one spawn is tried, whether or not it finds a creature.
void Spawn(vnl::Frame& f, const Kind& kind, const Zone& zone, const vnl::Value& record, int32_t count) {
    const vnl::Value data = vnl::Member(vnl::Member(record, vnl_var_enemies), kind.member);
    const bool hasBase = vnl::Call(f, vnl_fn_struct_exists, data, "base_count").Bool();
    const double limit = vnl::Member(data, hasBase ? vnl_var_base_count : vnl_var_max_count).Real() +
                         vnl::GetGlobal(kind.bonus).Real();
    if (!game::Less(double(count), limit)) return;
    f.Line(36);
    vnl::Set(f, kind.timer, Real(f, kind.timer) + 1);
    if (game::Less(Real(f, kind.timer), vnl::GetGlobal(kind.cooldown).Real())) return;
    vnl::Set(f, kind.timer, 0);
    SpawnOne(f, kind, zone, data);
}

}  // namespace enemy_spawner

// scr_spawn_enemy_from_pool(pool, x, y, [data]): wakes the pool's first
// parked creature at (x, y) with full life and, given a creature record,
// the record's soul; answers the creature, or noone (-4) when every one is
// in use. An entry whose instance is gone is passed over.
RValue* vnl_Script_scr_spawn_enemy_from_pool(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                             RValue** argv) {
    vnl::ScriptScope f("vnl_Script_scr_spawn_enemy_from_pool", self, other, result, argc, argv);
    const vnl::Value pool = f.Arg(0);
    const int32_t size = vnl::Call(f, vnl_fn_ds_list_size, pool).Int();
    for (int32_t i = 0; i < size; ++i) {
        f.Line(2);
        const vnl::Value creature = vnl::Call(f, vnl_fn_ds_list_find_value, pool, i);
        if (!vnl::Call(f, vnl_fn_instance_exists, creature).Bool()) continue;
        if (!vnl::GetOn(f, creature, vnl_var_in_pool).Bool()) continue;
        f.Line(5);
        vnl::SetOn(f, creature, vnl_var_x, f.Arg(1));
        vnl::SetOn(f, creature, vnl_var_y, f.Arg(2));
        vnl::SetOn(f, creature, vnl_var_hp, vnl::GetOn(f, creature, vnl_var_max_hp));
        vnl::SetOn(f, creature, vnl_var_in_pool, false);
        vnl::SetOn(f, creature, vnl_var_visible, true);
        const vnl::Value data = f.Arg(3);
        if (!data.IsUndefined()) {
            f.Line(12);
            vnl::SetOn(f, creature, vnl_var_drop_item_id, vnl::Member(data, vnl_var_item_id));
            vnl::SetOn(f, creature, vnl_var_drop_item_name, vnl::Member(data, vnl_var_name));
            vnl::SetOn(f, creature, vnl_var_drop_item_icon, vnl::Member(data, vnl_var_icon));
            vnl::SetOn(f, creature, vnl_var_drop_item_color, vnl::Member(data, vnl_var_color));
            vnl::SetOn(f, creature, vnl_var_light_color, vnl::Member(data, vnl_var_color));
            vnl::SetOn(f, creature, vnl_var_drop_item_price, vnl::Member(data, vnl_var_price));
            vnl::SetOn(f, creature, vnl_var_drop_item_process_time, vnl::Member(data, vnl_var_process_time));
        }
        return f.Return(creature);
    }
    return f.Return(-4);
}

RValue* vnl_GlobalScript_scr_spawn_enemy_from_pool(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                   RValue** argv) {
    vnl::ScriptScope f("vnl_GlobalScript_scr_spawn_enemy_from_pool", self, other, result, argc, argv);
    vnl::SetGlobal(vnl_global_scr_spawn_enemy_from_pool, vnl::Method(f, vnl_Script_scr_spawn_enemy_from_pool, false));
    return f.Return();
}

void vnl_Object_obj_enemy_spawner_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_enemy_spawner_Create_0", self, other);
    vnl::Set(f, vnl_var_tilemap_id,
             vnl::Call(f, vnl_fn_layer_tilemap_get_id, vnl::Call(f, vnl_fn_layer_get_id, "Tiles_World")));
    vnl::Set(f, vnl_var_biome_id, vnl::GetGlobal(vnl_global_selected_biome));
    f.Line(4);
    enemy_spawner::FillPool(f, enemy_spawner::kButterfly);
    f.Line(12);
    enemy_spawner::FillPool(f, enemy_spawner::kFish);
    f.Line(20);
    vnl::Set(f, vnl_var_butterfly_timer, 0);
    vnl::Set(f, vnl_var_fish_timer, 0);
    vnl::Set(f, vnl_var_max_spawn_attempts, 20);
}

void vnl_Object_obj_enemy_spawner_Step_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_enemy_spawner_Step_0", self, other);
    using enemy_spawner::Real;
    const vnl::Value camera = vnl::GetElement(f, vnl_var_view_camera, 0);
    enemy_spawner::Zone zone{};
    zone.cx = vnl::Call(f, vnl_fn_camera_get_view_x, camera).Real();
    zone.cy = vnl::Call(f, vnl_fn_camera_get_view_y, camera).Real();
    zone.cw = vnl::Call(f, vnl_fn_camera_get_view_width, camera).Real();
    zone.ch = vnl::Call(f, vnl_fn_camera_get_view_height, camera).Real();
    f.Line(6);
    zone.x1 = std::max(0.0, zone.cx - zone.cw);
    zone.y1 = std::max(0.0, zone.cy - zone.ch);
    zone.x2 = std::min(Real(f, vnl_var_room_width), zone.cx + 2 * zone.cw);
    zone.y2 = std::min(Real(f, vnl_var_room_height), zone.cy + 2 * zone.ch);
    f.Line(11);
    const int32_t butterflies = enemy_spawner::CountAndRecycle(f, enemy_spawner::kButterfly, zone);
    f.Line(20);
    const int32_t fish = enemy_spawner::CountAndRecycle(f, enemy_spawner::kFish, zone);
    f.Line(29);
    const vnl::Value record = vnl::Call(f, vnl_fn_struct_get, vnl::GetGlobal(vnl_global_biomes),
                                        vnl::Get(f, vnl_var_biome_id));
    if (record.IsUndefined()) return;
    f.Line(32);
    enemy_spawner::Spawn(f, enemy_spawner::kButterfly, zone, record, butterflies);
    f.Line(55);
    enemy_spawner::Spawn(f, enemy_spawner::kFish, zone, record, fish);
}

void vnl_Object_obj_enemy_spawner_CleanUp_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_enemy_spawner_CleanUp_0", self, other);
    for (const LinkRecord* pool : {&vnl_global_butterfly_pool, &vnl_global_fish_pool}) {
        const vnl::Value list = vnl::GetGlobal(*pool);
        if (vnl::Call(f, vnl_fn_ds_exists, list, enemy_spawner::kListKind).Bool()) {
            vnl::Call(f, vnl_fn_ds_list_destroy, list);
        }
    }
}
