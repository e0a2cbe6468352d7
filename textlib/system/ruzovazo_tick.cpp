// __ruzovazo_tick, the library's per-frame upkeep, called by the state's time
// source at the time-source step of each update, before the frame's draws:
// it counts the library frame, asks for the animation properties to be sent
// again whenever the operating system's pause flag changes, and sweeps the
// caches a few entries at a time: elements not drawn for more than 10
// frames leave the element cache, dead weak references and the names of
// collected elements and models leave their registries, and the vertex
// buffers and glyph grids of collected pages are freed. Each sweep visits
// max(3, ceil(sqrt(n))) entries of its array a frame, walking backward from
// where it stopped the frame before, so that upkeep grows with the square
// root of the caches; the weak references are checked one a frame, or as
// many as were added since the frame before.
#include <algorithm>
#include <cmath>

#include "runner/core/value_ops.h"
#include "textlib/textlib.h"

VNL_GLOBAL(__ruzovazo_tick);
VNL_VAR(_ruzovazo_state);
VNL_VAR(_cache_state);
VNL_VAR(_os_is_paused);
VNL_VAR(_ecache_array);
VNL_VAR(_ecache_dict);
VNL_VAR(_ecache_weak_array);
VNL_VAR(_ecache_name_array);
VNL_VAR(_mcache_dict);
VNL_VAR(_mcache_name_array);
VNL_VAR(_gc_vbuff_refs);
VNL_VAR(_gc_vbuff_ids);
VNL_VAR(_gc_grid_refs);
VNL_VAR(_gc_grid_ids);
VNL_VAR(_ecache_list_index);
VNL_VAR(_ecache_weak_index);
VNL_VAR(_ecache_weak_size);
VNL_VAR(_ecache_name_index);
VNL_VAR(_mcache_name_index);
VNL_VAR(_vbuff_index);
VNL_VAR(_grid_index);
VNL_VAR(__state);
VNL_VAR(__cache_state);
VNL_VAR(__frames);
VNL_VAR(__shader_anim_desync);
VNL_VAR(__shader_anim_desync_to_default);
VNL_VAR(__ecache_array);
VNL_VAR(__ecache_dict);
VNL_VAR(__ecache_weak_array);
VNL_VAR(__ecache_name_array);
VNL_VAR(__mcache_dict);
VNL_VAR(__mcache_name_array);
VNL_VAR(__gc_vbuff_refs);
VNL_VAR(__gc_vbuff_ids);
VNL_VAR(__gc_grid_refs);
VNL_VAR(__gc_grid_ids);
VNL_VAR(__last_drawn);
VNL_VAR(__cache_name);
VNL_FUNC(array_delete);
VNL_FUNC(array_length);
VNL_FUNC(ds_grid_destroy);
VNL_FUNC(os_is_paused);
VNL_FUNC(variable_struct_get);
VNL_FUNC(variable_struct_remove);
VNL_FUNC(vertex_delete_buffer);
VNL_FUNC(weak_ref_alive);

namespace ruzovazo_tick {

// The statics that hold the cache state's own arrays and dictionaries,
// with the member each is taken from.
const struct {
    const LinkRecord* name;
    const LinkRecord* member;
} kHeld[] = {
    {&vnl_var__ecache_array, &vnl_var___ecache_array},
    {&vnl_var__ecache_dict, &vnl_var___ecache_dict},
    {&vnl_var__ecache_weak_array, &vnl_var___ecache_weak_array},
    {&vnl_var__ecache_name_array, &vnl_var___ecache_name_array},
    {&vnl_var__mcache_dict, &vnl_var___mcache_dict},
    {&vnl_var__mcache_name_array, &vnl_var___mcache_name_array},
    {&vnl_var__gc_vbuff_refs, &vnl_var___gc_vbuff_refs},
    {&vnl_var__gc_vbuff_ids, &vnl_var___gc_vbuff_ids},
    {&vnl_var__gc_grid_refs, &vnl_var___gc_grid_refs},
    {&vnl_var__gc_grid_ids, &vnl_var___gc_grid_ids},
};

const LinkRecord* const kCursors[] = {&vnl_var__ecache_list_index, &vnl_var__ecache_weak_index,
                                      &vnl_var__ecache_name_index, &vnl_var__mcache_name_index,
                                      &vnl_var__vbuff_index,       &vnl_var__grid_index};

void SetStatics(vnl::Frame& f, const vnl::Value& statics) {
    const vnl::Value system = textlib::System(f);
    const vnl::Value cache = vnl::Member(system, vnl_var___cache_state);
    vnl::SetMember(statics, vnl_var__ruzovazo_state, vnl::Member(system, vnl_var___state));
    vnl::SetMember(statics, vnl_var__cache_state, cache);
    for (const auto& held : kHeld)
        vnl::SetMember(statics, *held.name, vnl::Member(cache, *held.member));
    for (const LinkRecord* cursor : kCursors) vnl::SetMember(statics, *cursor, 0);
    vnl::SetMember(statics, vnl_var__ecache_weak_size, 0);
    vnl::SetMember(statics, vnl_var__os_is_paused, vnl::Value());
}

int32_t Length(vnl::Frame& f, const vnl::Value& array) {
    return vnl::Call(f, vnl_fn_array_length, array).Int();
}

// One bounded backward walk over an array: the cursor (a static, only ever
// a whole number that this walk wrote) is clamped to the length, then moved
// back one entry per step and wrapped, `visit` looking at the entry under it
// (and perhaps deleting it); an empty array ends the walk.
template <typename Visit>
void Walk(vnl::Frame& f, const vnl::Value& statics, const LinkRecord& cursorName,
          const vnl::Value& array, Visit&& visit) {
    const int32_t n = Length(f, array);
    int32_t cursor = std::min(vnl::Member(statics, cursorName).Int(), n);
    const int32_t budget = std::max(3, int32_t(std::ceil(std::sqrt(double(n)))));
    for (int32_t step = 0; step < budget; ++step) {
        --cursor;
        if (cursor < 0) cursor += Length(f, array);
        if (cursor < 0) {
            cursor = 0;
            break;
        }
        visit(cursor);
    }
    vnl::SetMember(statics, cursorName, cursor);
}

bool Alive(vnl::Frame& f, const vnl::Value& weak) {
    return vnl::Call(f, vnl_fn_weak_ref_alive, weak).Bool();
}

// Sweeps 3 and 4: names whose dictionary entry is gone or dead leave both.
void SweepNames(vnl::Frame& f, const vnl::Value& statics, const LinkRecord& cursor,
                const LinkRecord& namesStatic, const LinkRecord& dictStatic) {
    const vnl::Value names = vnl::Member(statics, namesStatic);
    const vnl::Value dict = vnl::Member(statics, dictStatic);
    Walk(f, statics, cursor, names, [&](int32_t at) {
        const vnl::Value name = vnl::Index(names, at);
        if (Alive(f, vnl::Call(f, vnl_fn_variable_struct_get, dict, name))) return;
        vnl::Call(f, vnl_fn_variable_struct_remove, dict, name);
        vnl::Call(f, vnl_fn_array_delete, names, at, 1);
    });
}

// Sweeps 5 and 6: a resource whose page is dead is freed, and its two
// parallel entries go together.
void SweepResources(vnl::Frame& f, const vnl::Value& statics, const LinkRecord& cursor,
                    const LinkRecord& refsStatic, const LinkRecord& idsStatic,
                    const LinkRecord& release) {
    const vnl::Value refs = vnl::Member(statics, refsStatic);
    const vnl::Value ids = vnl::Member(statics, idsStatic);
    Walk(f, statics, cursor, refs, [&](int32_t at) {
        if (Alive(f, vnl::Index(refs, at))) return;
        vnl::Call(f, release, vnl::Index(ids, at));
        vnl::Call(f, vnl_fn_array_delete, refs, at, 1);
        vnl::Call(f, vnl_fn_array_delete, ids, at, 1);
    });
}

}  // namespace ruzovazo_tick

// function __ruzovazo_tick()
RValue* vnl_Script___ruzovazo_tick(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                   RValue** argv) {
    using namespace ruzovazo_tick;
    vnl::ScriptScope f("vnl_Script___ruzovazo_tick", self, other, result, argc, argv);
    const vnl::Value statics = vnl::StaticStruct(vnl_self_vnl_Script___ruzovazo_tick);
    if (!vnl::HasMember(statics, vnl_var__ruzovazo_state)) SetStatics(f, statics);
    const vnl::Value state = vnl::Member(statics, vnl_var__ruzovazo_state);

    f.Line(1);
    vnl::Value frames = vnl::Member(state, vnl_var___frames);
    RValue_AddAssignReal(frames.Raw(), 1);
    vnl::SetMember(state, vnl_var___frames, frames);
    frames = vnl::Member(state, vnl_var___frames);

    // An undefined last value differs from both answers, so the first tick
    // always asks for the upload.
    f.Line(2);
    const vnl::Value paused = vnl::Call(f, vnl_fn_os_is_paused);
    if (RValue_NotEqual(paused.Raw(), vnl::Member(statics, vnl_var__os_is_paused).Raw())) {
        vnl::SetMember(statics, vnl_var__os_is_paused, paused);
        vnl::SetMember(state, vnl_var___shader_anim_desync, true);
        vnl::SetMember(state, vnl_var___shader_anim_desync_to_default, true);
    }

    // Sweep 1: an element drawn in frame D stays while the frame is at most
    // D + 10. Evicting drops the cache's only strong reference; the element
    // itself is not flushed.
    f.Line(3);
    const vnl::Value elements = vnl::Member(statics, vnl_var__ecache_array);
    const vnl::Value elementDict = vnl::Member(statics, vnl_var__ecache_dict);
    Walk(f, statics, vnl_var__ecache_list_index, elements, [&](int32_t at) {
        const vnl::Value element = vnl::Index(elements, at);
        const vnl::Value due =
            vnl::Value::Adopt(RValue_AddInt(vnl::Member(element, vnl_var___last_drawn).Raw(), 10));
        if (!RValue_Less(due.Raw(), frames.Raw())) return;
        vnl::Call(f, vnl_fn_array_delete, elements, at, 1);
        vnl::Call(f, vnl_fn_variable_struct_remove, elementDict,
                  vnl::Member(element, vnl_var___cache_name));
    });

    // Sweep 2: as many weak references a frame as were added since the
    // frame before, at least one, the cursor advanced first each time: a
    // frame that brings several new texts no longer leaves the array longer.
    f.Line(4);
    const vnl::Value weaks = vnl::Member(statics, vnl_var__ecache_weak_array);
    int32_t count = Length(f, weaks);
    const int32_t added = count - vnl::Member(statics, vnl_var__ecache_weak_size).Int();
    for (int32_t checks = std::max(1, added); checks > 0 && count > 0; --checks) {
        const int32_t at = (vnl::Member(statics, vnl_var__ecache_weak_index).Int() + 1) % count;
        vnl::SetMember(statics, vnl_var__ecache_weak_index, at);
        if (!Alive(f, vnl::Index(weaks, at))) {
            vnl::Call(f, vnl_fn_array_delete, weaks, at, 1);
            --count;
        }
    }
    vnl::SetMember(statics, vnl_var__ecache_weak_size, count);

    f.Line(5);
    SweepNames(f, statics, vnl_var__ecache_name_index, vnl_var__ecache_name_array,
               vnl_var__ecache_dict);
    f.Line(6);
    SweepNames(f, statics, vnl_var__mcache_name_index, vnl_var__mcache_name_array,
               vnl_var__mcache_dict);
    f.Line(7);
    SweepResources(f, statics, vnl_var__vbuff_index, vnl_var__gc_vbuff_refs, vnl_var__gc_vbuff_ids,
                   vnl_fn_vertex_delete_buffer);
    f.Line(8);
    SweepResources(f, statics, vnl_var__grid_index, vnl_var__gc_grid_refs, vnl_var__gc_grid_ids,
                   vnl_fn_ds_grid_destroy);
    return f.Return();
}

RUZOVAZO_GLOBAL_BINDING(__ruzovazo_tick)
