// Baked fonts: a new font record whose glyph images are an existing font's,
// drawn once through a shader onto a texture page of its own, so that an
// outline, a shadow or any other effect the shader draws is part of the
// glyphs. `ruzovazo_font_bake_shader` packs the source's glyphs into cells,
// draws them plainly onto one surface, draws that surface through the shader
// onto a second one and keeps the result as a sprite owned by the new font;
// the five bakers set up one of the library's bake shaders and call it with
// fixed borders. Synchronous, main thread only; needs a device that can draw
// into surfaces.
#include <string>
#include <vector>

#include "runner/core/reference.h"
#include "runner/core/value_convert.h"
#include "runner/core/value_ops.h"
#include "textlib/font/ruzovazo_font.h"

// Packs an existing raster font's glyphs into padded cells, renders them twice, and rewrites a
// copy of the glyph grid so that it points at the finished page. The bakers only choose a shader,
// uniforms and borders; uniforms are set on the shader before the common script selects it again.
// Source and new grid share column numbers, so column i is the same glyph in both throughout. Page
// positions are held in pixels while packing and become texture coordinates only once the sprite
// exists. Vertex buffers, the map and both surfaces are temporary and released by hand, while the
// vertex format is kept in the script's statics for later bakes.
VNL_GLOBAL(ruzovazo_font_bake_shader);
VNL_GLOBAL(ruzovazo_font_bake_outline_4dir);
VNL_GLOBAL(ruzovazo_font_bake_outline_8dir);
VNL_GLOBAL(ruzovazo_font_bake_outline_8dir_2px);
VNL_GLOBAL(ruzovazo_font_bake_shadow);
VNL_GLOBAL(ruzovazo_font_bake_outline_and_shadow);
VNL_VAR(__font_data_map);
VNL_VAR(_font_data_map);
VNL_VAR(_vertex_format);
VNL_VAR(_colours);
VNL_VAR(__render_type);
VNL_VAR(__glyph_data_grid);
VNL_VAR(__bilinear);
VNL_VAR(__runtime);
VNL_VAR(__source_sprite);
VNL_VAR(__texture);
VNL_VAR(__vertex_buffer);
VNL_VAR(__debug_font_name);
VNL_VAR(__key);
VNL_VAR(__copy_to);
VNL_VAR(__ensure_material_textures_fetched);
VNL_VAR(__ensure_texel_data);
VNL_FUNC(array_length);
VNL_FUNC(colour_get_blue);
VNL_FUNC(colour_get_green);
VNL_FUNC(colour_get_red);
VNL_FUNC(draw_clear_alpha);
VNL_FUNC(draw_surface);
VNL_FUNC(ds_grid_add_region);
VNL_FUNC(ds_grid_multiply_region);
VNL_FUNC(ds_grid_set_region);
VNL_FUNC(ds_grid_width);
VNL_FUNC(ds_map_create);
VNL_FUNC(ds_map_destroy);
VNL_FUNC(ds_map_find_value);
VNL_FUNC(ds_map_set);
VNL_FUNC(ds_map_values_to_array);
VNL_FUNC(gpu_get_tex_filter);
VNL_FUNC(gpu_set_blendenable);
VNL_FUNC(gpu_set_tex_filter);
VNL_FUNC(is_string);
VNL_FUNC(is_struct);
VNL_FUNC(shader_current);
VNL_FUNC(shader_get_uniform);
VNL_FUNC(shader_reset);
VNL_FUNC(shader_set);
VNL_FUNC(shader_set_uniform_f);
VNL_FUNC(sprite_create_from_surface);
VNL_FUNC(sprite_get_uvs);
VNL_FUNC(string);
VNL_FUNC(surface_create);
VNL_FUNC(surface_free);
VNL_FUNC(surface_get_texture);
VNL_FUNC(surface_reset_target);
VNL_FUNC(surface_set_target);
VNL_FUNC(texture_get_texel_height);
VNL_FUNC(texture_get_texel_width);
VNL_FUNC(texture_is_ready);
VNL_FUNC(variable_struct_exists);
VNL_FUNC(variable_struct_get);
VNL_FUNC(vertex_begin);
VNL_FUNC(vertex_colour);
VNL_FUNC(vertex_create_buffer);
VNL_FUNC(vertex_delete_buffer);
VNL_FUNC(vertex_end);
VNL_FUNC(vertex_format_add_colour);
VNL_FUNC(vertex_format_add_position);
VNL_FUNC(vertex_format_add_texcoord);
VNL_FUNC(vertex_format_begin);
VNL_FUNC(vertex_format_end);
VNL_FUNC(vertex_position);
VNL_FUNC(vertex_submit);
VNL_FUNC(vertex_texcoord);

namespace ruzovazo_font_bake {

// Used when the texture size argument is undefined.
constexpr double kDefaultPageSize = 2048;
// Each glyph is therefore written as six vertices, two separate triangles with no sharing between
// glyphs.
constexpr int32_t kTriangleList = 4;
// All 24 colour bits set. As a vertex colour it leaves the texture's colour unchanged, and as a
// clear colour with zero alpha it keeps dark fringes out of filtered glyph edges.
constexpr double kWhite = 16777215;

// A shader asset of the game, as compiled code refers to it.
vnl::Value Shader(int32_t index) {
    // The reference carries the asset type beside the index, since the index alone does not say
    // which kind of asset it counts.
    constexpr uint32_t kShaderAsset = REF_ASSET_BASE + 8;
    vnl::Value ref;
    RValue_InitRef(ref.Raw(), kShaderAsset, index);
    return ref;
}

// The result stays a script value because a cell may hold a struct, such as the material, or
// undefined, as well as a number.
vnl::Value Cell(const vnl::Value& grid, int32_t column, int32_t row) { return textlib::GridCell(grid.Int(), column, row); }

void SetCell(const vnl::Value& grid, int32_t column, int32_t row, double value) {
    textlib::SetGridCell(grid.Int(), column, row, value);
}

// Goes through the script's own string conversion, so the text in a message matches what the game
// would print for the same value.
std::string NumberText(vnl::Frame& f, const vnl::Value& value) { return vnl::Call(f, vnl_fn_string, value).Text(); }

// The "No space left" stop.
void NoSpace(vnl::Frame& f, const vnl::Value& size) {
    // The size is passed as the script value, not as a double. Callers drop their batches before
    // calling this and return straight after it.
    textlib::Error(f, {"No space left on ", size, "x", size,
                       " texture page\nPlease increase the size of the texture page"});
}

// The vertex buffers of a texture map, each deleted (ended first when still
// open), and the map itself: what a bake that stops part-way leaves behind.
void DropBatches(vnl::Frame& f, const vnl::Value& map, bool ended) {
    // The map holds only the entry structs, so destroying it does not free the buffers they refer
    // to. They are collected first and deleted one by one.
    const vnl::Value entries = vnl::Call(f, vnl_fn_ds_map_values_to_array, map);
    const int32_t count = vnl::Call(f, vnl_fn_array_length, entries).Int();
    for (int32_t i = 0; i < count; ++i) {
        const vnl::Value buffer = vnl::Member(vnl::Index(entries, i), vnl_var___vertex_buffer);
        // The three calls in this file all come from inside the packing loop, where each buffer
        // has been begun and not yet ended, so they pass false.
        if (!ended) vnl::Call(f, vnl_fn_vertex_end, buffer);
        vnl::Call(f, vnl_fn_vertex_delete_buffer, buffer);
    }
    vnl::Call(f, vnl_fn_ds_map_destroy, map);
}

// A baker's colour: a name is looked up in the named-colour table (24 bits
// of its value); anything else is taken as it is. Answers false after the
// fatal error for an unknown name.
bool Colour(vnl::Frame& f, const LinkRecord& script, vnl::Value* colour) {
    // Numbers, and undefined too, pass through without a check or a mask.
    if (!vnl::Call(f, vnl_fn_is_string, *colour).Bool()) return true;
    const vnl::Value statics = vnl::StaticStruct(script);
    // The table is built the first time a name is used and then kept in the statics of the calling
    // baker, so each baker that is given names holds its own entry.
    if (!vnl::HasMember(statics, vnl_var__colours)) {
        vnl::SetMember(statics, vnl_var__colours, vnl::Call(f, vnl_self_vnl_Script___ruzovazo_config_colours));
    }
    const vnl::Value table = vnl::Member(statics, vnl_var__colours);
    if (!vnl::Call(f, vnl_fn_variable_struct_exists, table, *colour).Bool()) {
        textlib::Error(f, {"Colour \"", *colour, "\" not recognised"});
        return false;
    }
    const vnl::Value value = vnl::Call(f, vnl_fn_variable_struct_get, table, *colour);
    // Keeps the low 24 bits, so 0xFF0000FF becomes 0x0000FF. The caller's value is replaced in
    // place, and only after the lookup has succeeded.
    RValue_InitInt64(colour->Raw(), RValue_ToInt64(value.Raw()) & 0xFFFFFF);
    return true;
}

// One uniform of a baker's shader: its name and its two to four floats.
struct UniformValue {
    const char* name;
    // The count picks the call in SetUniforms; a list of any other length than two, three or four
    // sets nothing.
    std::vector<vnl::Value> values;
};

// Selects the shader, sets the named uniforms on it and resets it; the
// values stay with the shader for the core's own selection.
void SetUniforms(vnl::Frame& f, int32_t shader, const std::vector<UniformValue>& uniforms) {
    // The shader has to be selected first: the handles are looked up through shader_current, and
    // uniform values go to the shader in use.
    vnl::Call(f, vnl_fn_shader_set, Shader(shader));
    for (const UniformValue& uniform : uniforms) {
        const vnl::Value handle =
            vnl::Call(f, vnl_fn_shader_get_uniform, vnl::Call(f, vnl_fn_shader_current), uniform.name);
        const std::vector<vnl::Value>& v = uniform.values;
        if (v.size() == 2) vnl::Call(f, vnl_fn_shader_set_uniform_f, handle, v[0], v[1]);
        if (v.size() == 3) vnl::Call(f, vnl_fn_shader_set_uniform_f, handle, v[0], v[1], v[2]);
        if (v.size() == 4) vnl::Call(f, vnl_fn_shader_set_uniform_f, handle, v[0], v[1], v[2], v[3]);
    }
    vnl::Call(f, vnl_fn_shader_reset);
}

// The colour's channels divided by 255.
vnl::Value Channel(vnl::Frame& f, const LinkRecord& getter, const vnl::Value& colour) {
    // A channel runs from 0 to 255 and the shader receives 0 to 1, so 255 gives 1.0 and 51 gives
    // 0.2.
    return vnl::Call(f, getter, colour).Real() / 255.0;
}

// An outline baker: source, new, colour, bilinear, texture size.
void BakeOutline(vnl::ScriptScope& scope, const LinkRecord& script, int32_t shader, double border) {
    vnl::Frame& f = scope;
    // A local copy, because a colour name is replaced by its number below.
    vnl::Value colour = scope.Arg(2);
    f.Line(1);
    // Stops before any shader state is touched; the error has already been raised by then.
    if (!Colour(f, script, &colour)) return;
    f.Line(2);
    SetUniforms(f, shader,
                {{"u_vOutlineColor",
                  {Channel(f, vnl_fn_colour_get_red, colour), Channel(f, vnl_fn_colour_get_green, colour),
                   Channel(f, vnl_fn_colour_get_blue, colour)}}});
    f.Line(3);
    // The gap is 2, and the border serves for all four sides and for the advance. With a border of
    // 1 a glyph 10 wide becomes 12 wide, and its separation grows by 1. The last argument is
    // undefined and reads as no effects flag, so the render type is not set to baked.
    vnl::CallArgs(f, vnl_self_vnl_Script_ruzovazo_font_bake_shader,
                  {scope.Arg(0), scope.Arg(1), Shader(shader), 2.0, border, border, border, border, border,
                   scope.Arg(3), scope.Arg(4), vnl::Value()});
}

// Turns a signed shadow offset into the room needed on one side: 3 stays 3, while -3 and 0 give 0.
double Positive(double value) { return value > 0 ? value : 0; }

}  // namespace ruzovazo_font_bake

namespace bake = ruzovazo_font_bake;

// function ruzovazo_font_bake_shader(source_name, new_name, shader, gap,
// left, top, right, bottom, advance, bilinear, texture_size = 2048,
// effects = false).
RValue* vnl_Script_ruzovazo_font_bake_shader(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                             RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ruzovazo_font_bake_shader", self, other, result, argc, argv);
    const vnl::Value registry = textlib::SystemStatic(f, vnl_self_vnl_Script_ruzovazo_font_bake_shader,
                                                      vnl_var__font_data_map, vnl_var___font_data_map);
    const vnl::Value statics = vnl::StaticStruct(vnl_self_vnl_Script_ruzovazo_font_bake_shader);
    // The slot is created as undefined, which the packing loop reads as a format that has not been
    // built yet.
    if (!vnl::HasMember(statics, vnl_var__vertex_format)) vnl::SetMember(statics, vnl_var__vertex_format, vnl::Value());
    const vnl::Value sourceName = f.Arg(0);
    const vnl::Value newName = f.Arg(1);
    const vnl::Value shader = f.Arg(2);
    const double gap = f.Arg(3).Real();
    const double left = f.Arg(4).Real();
    const double top = f.Arg(5).Real();
    const double right = f.Arg(6).Real();
    const double bottom = f.Arg(7).Real();
    const vnl::Value advance = f.Arg(8);
    const vnl::Value bilinear = f.Arg(9);
    // Kept as a script value for the surface calls and messages; the double made from it below is
    // for the packing arithmetic.
    const vnl::Value sizeValue = f.Arg(10).IsUndefined() ? vnl::Value(bake::kDefaultPageSize) : f.Arg(10);
    const bool effects = f.Arg(11).IsUndefined() ? false : f.Arg(11).Bool();
    const double size = sizeValue.Real();

    f.Line(1);
    // Runs before the names are read as text in the comparison that follows.
    if (!vnl::Call(f, vnl_fn_is_string, sourceName).Bool() || !vnl::Call(f, vnl_fn_is_string, newName).Bool()) {
        textlib::Error(f, {"Fonts should be specified using their name as a string.\n(Input was an invalid datatype)"});
        return f.Return();
    }
    if (sourceName.Text() == newName.Text()) {
        textlib::Error(f, {"Source font and new font cannot share the same name"});
        return f.Return();
    }
    // A name the registry lacks gives undefined, which fails the struct test just like a value
    // that is no font record.
    const vnl::Value source = vnl::Call(f, vnl_fn_ds_map_find_value, registry, sourceName);
    if (!vnl::Call(f, vnl_fn_is_struct, source).Bool()) {
        textlib::Error(f, {"Source font \"", sourceName, "\" not found\n\"", newName, "\" will not be available"});
        return f.Return();
    }
    const vnl::Value sourceType = vnl::Member(source, vnl_var___render_type);
    // This type is set below when the effects flag is true, so a font made that way cannot be the
    // source of another bake.
    if (RValue_EqualInt(sourceType.Raw(), textlib::kRenderBaked)) {
        textlib::Error(f, {"Source font cannot already have effects baked into it"});
        return f.Return();
    }
    if (RValue_EqualInt(sourceType.Raw(), textlib::kRenderSdf)) {
        textlib::Error(f, {"Source font cannot be an SDF font"});
        return f.Return();
    }
    // The last of the argument checks. Up to here nothing has been created, so a refusal has
    // nothing to release.
    if (vnl::Call(f, vnl_self_vnl_Script_ruzovazo_font_exists, newName).Bool()) {
        textlib::Error(f, {"A font called \"" + newName.Text() + "\" already exists"});
        return f.Return();
    }

    f.Line(2);
    // Both calls come before the grid is read, because the packing below takes glyph sizes and
    // texture coordinates from it and submits the material textures directly.
    textlib::CallOn(f, source, vnl_var___ensure_material_textures_fetched);
    textlib::CallOn(f, source, vnl_var___ensure_texel_data);
    const vnl::Value sourceGrid = vnl::Member(source, vnl_var___glyph_data_grid);
    // A column is one glyph, so the grid's width is the glyph count.
    const int32_t count = vnl::Call(f, vnl_fn_ds_grid_width, sourceGrid).Int();

    f.Line(3);
    // Made with the source's glyph count, which gives the new grid a column for each source
    // column.
    const vnl::Value font =
        vnl::New(f, vnl_self_vnl_Script___ruzovazo_class_font, newName, count, vnl::Value(), false, true);
    // The copy comes first so that nothing it carries over can overwrite the members set after it.
    textlib::CallOn(f, source, vnl_var___copy_to, {font, false});
    vnl::SetMember(font, vnl_var___bilinear, bilinear);
    vnl::SetMember(font, vnl_var___runtime, true);
    // Has to happen before the material is requested, since the render type is read back from the
    // record for that call.
    if (effects) vnl::SetMember(font, vnl_var___render_type, textlib::kRenderBaked);
    const vnl::Value grid = vnl::Member(font, vnl_var___glyph_data_grid);

    // Cells row by row, one vertex batch per source texture.
    f.Line(4);
    // Keyed by the texture's text form. A source spread over several textures needs a batch for
    // each, because one submit draws with a single texture.
    const vnl::Value batches = vnl::Call(f, vnl_fn_ds_map_create);
    // The top left corner of the next cell and the tallest cell so far in the current row, all in
    // page pixels.
    double x = 0, y = 0, rowHeight = 0;
    for (int32_t i = 0; i < count; ++i) {
        const vnl::Value material = bake::Cell(sourceGrid, i, textlib::GLYPH_MATERIAL);
        const vnl::Value texture =
            vnl::Call(f, vnl_fn_is_struct, material).Bool() ? vnl::Member(material, vnl_var___texture) : vnl::Value();
        // A glyph without a material or texture takes no room on the page and adds no vertices.
        if (texture.IsUndefined()) continue;
        // A texture that is not loaded would draw wrong pixels into the page for good, so the bake
        // stops before any surface is created.
        if (!vnl::Call(f, vnl_fn_texture_is_ready, texture).Bool()) {
            bake::DropBatches(f, batches, false);
            textlib::Error(f, {"Font \"" + sourceName.Text() + "\" texture " + bake::NumberText(f, texture) +
                               " not ready.\nIs the source graphic in an unloaded or unfetched dynamic texture "
                               "group?\nMaterial debug name:\"" +
                               vnl::Call(f, vnl_fn_string, vnl::Member(material, vnl_var___debug_font_name)).Text() +
                               "\"\nMaterial key:\"" +
                               vnl::Call(f, vnl_fn_string, vnl::Member(material, vnl_var___key)).Text() + "\""});
            return f.Return();
        }
        const double w = bake::Cell(sourceGrid, i, textlib::GLYPH_WIDTH).Real();
        const double h = bake::Cell(sourceGrid, i, textlib::GLYPH_HEIGHT).Real();
        const vnl::Value u0 = bake::Cell(sourceGrid, i, textlib::GLYPH_U0);
        const vnl::Value v0 = bake::Cell(sourceGrid, i, textlib::GLYPH_V0);
        const vnl::Value u1 = bake::Cell(sourceGrid, i, textlib::GLYPH_U1);
        const vnl::Value v1 = bake::Cell(sourceGrid, i, textlib::GLYPH_V1);
        // The gap is part of the step to the next cell but not of the glyph's own rectangle. With
        // w 10, gap 2 and borders of 1, the step is 14 and the rectangle 12.
        const double cw = w + gap + left + right;
        const double ch = h + gap + top + bottom;
        // The test is strict: on a page of 2048, a cell 48 high at y 2000 ends exactly at the edge
        // and is refused.
        if (y + ch >= size) {
            bake::DropBatches(f, batches, false);
            bake::NoSpace(f, sizeValue);
            return f.Return();
        }
        // Starts a new row below the tallest cell of the finished one. The row height is reset so
        // that it measures only the new row.
        if (x + cw >= size) {
            x = 0;
            y += rowHeight;
            rowHeight = 0;
            // The new row is tested as well: a cell past the bottom would be
            // clipped without a word.
            if (y + ch >= size) {
                bake::DropBatches(f, batches, false);
                bake::NoSpace(f, sizeValue);
                return f.Return();
            }
        }

        const vnl::Value key = vnl::Call(f, vnl_fn_string, texture);
        vnl::Value entry = vnl::Call(f, vnl_fn_ds_map_find_value, batches, key);
        if (entry.IsUndefined()) {
            // Built for the first batch that needs it and reused by later bakes. The order of
            // position, colour and texture coordinate must match the order in which the vertices
            // are written below.
            if (vnl::Member(statics, vnl_var__vertex_format).IsUndefined()) {
                vnl::Call(f, vnl_fn_vertex_format_begin);
                vnl::Call(f, vnl_fn_vertex_format_add_position);
                vnl::Call(f, vnl_fn_vertex_format_add_colour);
                vnl::Call(f, vnl_fn_vertex_format_add_texcoord);
                vnl::SetMember(statics, vnl_var__vertex_format, vnl::Call(f, vnl_fn_vertex_format_end));
            }
            const vnl::Value buffer = vnl::Call(f, vnl_fn_vertex_create_buffer);
            // Stays open while glyphs are added and is ended only when drawn or dropped.
            vnl::Call(f, vnl_fn_vertex_begin, buffer, vnl::Member(statics, vnl_var__vertex_format));
            entry = vnl::Struct();
            vnl::SetMember(entry, vnl_var___vertex_buffer, buffer);
            vnl::SetMember(entry, vnl_var___texture, texture);
            vnl::Call(f, vnl_fn_ds_map_set, batches, key, entry);
        }
        const vnl::Value buffer = vnl::Member(entry, vnl_var___vertex_buffer);
        // The quad is inset by the left and top borders, leaving empty pixels around it for the
        // effect. It keeps the source size, so pixels are copied one to one.
        const double x0 = x + left, y0 = y + top, x1 = x0 + w, y1 = y0 + h;
        const struct {
            double x, y;
            // References to this iteration's coordinates, which outlive the array, so the six
            // corners need no copies of them.
            const vnl::Value &u, &v;
        } corners[] = {{x0, y0, u0, v0}, {x1, y0, u1, v0}, {x0, y1, u0, v1},
                       {x1, y0, u1, v0}, {x1, y1, u1, v1}, {x0, y1, u0, v1}};
        for (const auto& corner : corners) {
            vnl::Call(f, vnl_fn_vertex_position, buffer, corner.x, corner.y);
            vnl::Call(f, vnl_fn_vertex_colour, buffer, bake::kWhite, 1.0);
            vnl::Call(f, vnl_fn_vertex_texcoord, buffer, corner.u, corner.v);
        }
        // The recorded rectangle includes the borders but not the gap. With x 100, w 10 and
        // borders of 1, the quad covers 101 to 111, U0 is 100 and U1 is 112. These are page pixels
        // for now and are normalised at the end.
        bake::SetCell(grid, i, textlib::GLYPH_U0, x);
        bake::SetCell(grid, i, textlib::GLYPH_V0, y);
        bake::SetCell(grid, i, textlib::GLYPH_U1, x + w + left + right);
        bake::SetCell(grid, i, textlib::GLYPH_V1, y + h + top + bottom);
        x += cw;
        // The tallest cell decides where the next row starts, so lower glyphs beside it leave
        // unused space beneath them.
        if (ch > rowHeight) rowHeight = ch;
    }

    // The plain page: the glyphs as the source's pixels, alpha included.
    f.Line(5);
    const vnl::Value plain = vnl::Call(f, vnl_fn_surface_create, sizeValue, sizeValue);
    vnl::Call(f, vnl_fn_surface_set_target, plain);
    vnl::Call(f, vnl_fn_draw_clear_alpha, bake::kWhite, 0.0);
    // Without blending, the source's colour and alpha are written as they are. Blending onto the
    // transparent page would scale the soft edges by their alpha.
    vnl::Call(f, vnl_fn_gpu_set_blendenable, false);
    {
        const vnl::Value entries = vnl::Call(f, vnl_fn_ds_map_values_to_array, batches);
        const int32_t batchCount = vnl::Call(f, vnl_fn_array_length, entries).Int();
        for (int32_t i = 0; i < batchCount; ++i) {
            const vnl::Value entry = vnl::Index(entries, i);
            const vnl::Value buffer = vnl::Member(entry, vnl_var___vertex_buffer);
            // A buffer must be ended before it can be submitted, and it is deleted only after its
            // draw.
            vnl::Call(f, vnl_fn_vertex_end, buffer);
            vnl::Call(f, vnl_fn_vertex_submit, buffer, bake::kTriangleList, vnl::Member(entry, vnl_var___texture));
            vnl::Call(f, vnl_fn_vertex_delete_buffer, buffer);
        }
        vnl::Call(f, vnl_fn_ds_map_destroy, batches);
    }
    const vnl::Value baked = vnl::Call(f, vnl_fn_surface_create, sizeValue, sizeValue);
    vnl::Call(f, vnl_fn_gpu_set_blendenable, true);
    // The plain surface has to stop being the target before its texture is read in the next pass.
    vnl::Call(f, vnl_fn_surface_reset_target);

    // The effect: the plain page drawn once through the shader.
    f.Line(6);
    const vnl::Value plainTexture = vnl::Call(f, vnl_fn_surface_get_texture, plain);
    vnl::Call(f, vnl_fn_surface_set_target, baked);
    vnl::Call(f, vnl_fn_draw_clear_alpha, bake::kWhite, 0.0);
    // The caller's filter setting is saved here and put back after the draw. Blending is not
    // saved, only switched back on.
    const vnl::Value filter = vnl::Call(f, vnl_fn_gpu_get_tex_filter);
    vnl::Call(f, vnl_fn_gpu_set_tex_filter, bilinear.IsUndefined() ? false : bilinear.Bool());
    vnl::Call(f, vnl_fn_gpu_set_blendenable, false);
    vnl::Call(f, vnl_fn_shader_set, shader);
    // The size of one texel of the plain page, which lets the shader step to neighbouring pixels.
    // It is set after the shader is selected, because uniforms go to the current shader.
    vnl::Call(f, vnl_fn_shader_set_uniform_f, vnl::Call(f, vnl_fn_shader_get_uniform, shader, "u_vTexel"),
              vnl::Call(f, vnl_fn_texture_get_texel_width, plainTexture),
              vnl::Call(f, vnl_fn_texture_get_texel_height, plainTexture));
    // Drawn at the origin at its own size, so page positions are the same on both surfaces and the
    // recorded rectangles still hold.
    vnl::Call(f, vnl_fn_draw_surface, plain, 0, 0);
    vnl::Call(f, vnl_fn_shader_reset);
    vnl::Call(f, vnl_fn_gpu_set_tex_filter, filter);
    vnl::Call(f, vnl_fn_gpu_set_blendenable, true);
    vnl::Call(f, vnl_fn_surface_reset_target);
    vnl::Call(f, vnl_fn_surface_free, plain);

    // The page as a sprite the new font owns, and its one material.
    f.Line(7);
    // The sprite gets its own copy of the pixels, which is why the surface can be freed right
    // after. Unlike a surface, it does not lose its contents with the device.
    const vnl::Value sprite =
        vnl::Call(f, vnl_fn_sprite_create_from_surface, baked, 0, 0, sizeValue, sizeValue, false, false, 0, 0);
    vnl::SetMember(font, vnl_var___source_sprite, sprite);
    vnl::Call(f, vnl_fn_surface_free, baked);
    f.Line(8);
    // One material serves all glyphs, as they now share one page, whatever number of textures the
    // source used.
    const vnl::Value material =
        vnl::Call(f, vnl_self_vnl_Script___ruzovazo_get_material, newName,
                  vnl::Call(f, vnl_self_vnl_Script___ruzovazo_sprite_get_texture_index, sprite, 0),
                  vnl::Member(font, vnl_var___render_type), vnl::Value(), vnl::Value(), bilinear);

    // The glyph grid rewritten for the page, a whole row at a time.
    f.Line(9);
    // With no glyphs the last column would be -1 and the regions below would have no valid range.
    if (count == 0) return f.Return();
    const int32_t last = count - 1;
    // Region bounds are inclusive, so the same row given twice means that one row across all
    // glyphs.
    const auto add = [&](int32_t row, const vnl::Value& amount) {
        vnl::Call(f, vnl_fn_ds_grid_add_region, grid, 0, row, last, row, amount);
    };
    const auto multiply = [&](int32_t rowFrom, int32_t rowTo, const vnl::Value& factor) {
        vnl::Call(f, vnl_fn_ds_grid_multiply_region, grid, 0, rowFrom, last, rowTo, factor);
    };
    // The rectangle grew to the left and upwards, so the offsets move back by the same amount and
    // the glyph body stays in place. With a left border of 1, an x offset of 3 becomes 2.
    add(textlib::GLYPH_X_OFFSET, -left);
    add(textlib::GLYPH_Y_OFFSET, -top);
    add(textlib::GLYPH_WIDTH, left + right);
    add(textlib::GLYPH_HEIGHT, top + bottom);
    add(textlib::GLYPH_FONT_HEIGHT, top + bottom);
    // Separate from the borders: widening the image does not by itself move the next glyph, only
    // this amount does.
    add(textlib::GLYPH_SEPARATION, advance);
    vnl::Call(f, vnl_fn_ds_grid_set_region, grid, 0, int32_t(textlib::GLYPH_MATERIAL), last,
              int32_t(textlib::GLYPH_MATERIAL), material);
    // From pixels to fractions of the page, over the four rows from U0 to V1 at once. This relies
    // on those rows being adjacent in the property order.
    multiply(textlib::GLYPH_U0, textlib::GLYPH_V1, 1.0 / size);
    // The sprite may occupy only part of its texture, so the fractions are mapped into its
    // rectangle. If it spans 0.5 to 1.0 across, pixel 512 of 2048 is 0.25, then 0.125 after
    // scaling, and 0.625 once 0.5 is added.
    const vnl::Value uvs = vnl::Call(f, vnl_fn_sprite_get_uvs, sprite, 0);
    const double su0 = vnl::Index(uvs, 0).Real(), sv0 = vnl::Index(uvs, 1).Real();
    const double su1 = vnl::Index(uvs, 2).Real(), sv1 = vnl::Index(uvs, 3).Real();
    // Scaling must come before the offsets are added, or the offsets would be scaled as well.
    multiply(textlib::GLYPH_U0, textlib::GLYPH_U1, su1 - su0);
    multiply(textlib::GLYPH_V0, textlib::GLYPH_V1, sv1 - sv0);
    add(textlib::GLYPH_U0, su0);
    add(textlib::GLYPH_U1, su0);
    add(textlib::GLYPH_V0, sv0);
    add(textlib::GLYPH_V1, sv0);
    // Set last, when rows 12 to 15 hold normalised coordinates and no longer page pixels.
    vnl::Call(f, vnl_fn_ds_grid_set_region, grid, 0, int32_t(textlib::GLYPH_UVS_VALID), last,
              int32_t(textlib::GLYPH_UVS_VALID), true);
    return f.Return();
}

// function ruzovazo_font_bake_outline_4dir(source_name, new_name, colour,
// bilinear, texture_size): a one-pixel outline to the four sides.
RValue* vnl_Script_ruzovazo_font_bake_outline_4dir(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                   RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ruzovazo_font_bake_outline_4dir", self, other, result, argc, argv);
    // The script record is passed so that the colour table is cached under this baker's own
    // statics; the final 1 is the border on each side.
    bake::BakeOutline(f, vnl_self_vnl_Script_ruzovazo_font_bake_outline_4dir, game::shd_ruzovazo_outline_4dir_1px, 1);
    return f.Return();
}

// function ruzovazo_font_bake_outline_8dir(source_name, new_name, colour,
// bilinear, texture_size): a one-pixel outline in eight directions.
RValue* vnl_Script_ruzovazo_font_bake_outline_8dir(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                   RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ruzovazo_font_bake_outline_8dir", self, other, result, argc, argv);
    bake::BakeOutline(f, vnl_self_vnl_Script_ruzovazo_font_bake_outline_8dir, game::shd_ruzovazo_outline_8dir_1px, 1);
    return f.Return();
}

// function ruzovazo_font_bake_outline_8dir_2px(source_name, new_name,
// colour, bilinear, texture_size): a two-pixel outline in eight directions.
RValue* vnl_Script_ruzovazo_font_bake_outline_8dir_2px(CInstance* self, CInstance* other, RValue* result,
                                                       int32_t argc, RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ruzovazo_font_bake_outline_8dir_2px", self, other, result, argc, argv);
    // The border of 2 matches the outline's reach, and it is also the added advance.
    bake::BakeOutline(f, vnl_self_vnl_Script_ruzovazo_font_bake_outline_8dir_2px, game::shd_ruzovazo_outline_8dir_2px,
                      2);
    return f.Return();
}

// function ruzovazo_font_bake_shadow(source_name, new_name, dx, dy, colour,
// alpha, advance, bilinear): a drop shadow, always on a 2048 page.
RValue* vnl_Script_ruzovazo_font_bake_shadow(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                             RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ruzovazo_font_bake_shadow", self, other, result, argc, argv);
    const vnl::Value dx = f.Arg(2), dy = f.Arg(3);
    // Replaced by its 24-bit number when given as a name, so the channels below are taken from a
    // number in either case.
    vnl::Value colour = f.Arg(4);
    f.Line(1);
    if (!bake::Colour(f, vnl_self_vnl_Script_ruzovazo_font_bake_shadow, &colour)) return f.Return();
    f.Line(2);
    // The offset goes to the shader with its sign, while the borders further down use only the
    // part that points to each side. Alpha is passed on unscaled as the fourth component.
    bake::SetUniforms(f, game::shd_ruzovazo_shadow,
                      {{"u_vShadowDelta", {dx, dy}},
                       {"u_vShadowColor",
                        {bake::Channel(f, vnl_fn_colour_get_red, colour),
                         bake::Channel(f, vnl_fn_colour_get_green, colour),
                         bake::Channel(f, vnl_fn_colour_get_blue, colour), f.Arg(5)}}});
    f.Line(3);
    const double x = dx.Real(), y = dy.Real();
    // Room is added only where the shadow falls: an offset of 3, -2 gives left 0, top 2, right 3
    // and bottom 0. Page size and effects are left undefined, so the defaults apply.
    vnl::CallArgs(f, vnl_self_vnl_Script_ruzovazo_font_bake_shader,
                  {f.Arg(0), f.Arg(1), bake::Shader(game::shd_ruzovazo_shadow), 2.0, bake::Positive(-x),
                   bake::Positive(-y), bake::Positive(x), bake::Positive(y), f.Arg(6), f.Arg(7), vnl::Value(),
                   vnl::Value()});
    return f.Return();
}

// function ruzovazo_font_bake_outline_and_shadow(source_name, new_name, dx,
// dy, outline_mode, advance, bilinear, texture_size): a black shadow with
// no outline or one of the three outlines (modes 1, 2, 3); the new font has
// its effects baked in (render type 1).
RValue* vnl_Script_ruzovazo_font_bake_outline_and_shadow(CInstance* self, CInstance* other, RValue* result,
                                                         int32_t argc, RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ruzovazo_font_bake_outline_and_shadow", self, other, result, argc, argv);
    const vnl::Value dx = f.Arg(2), dy = f.Arg(3);
    const vnl::Value mode = f.Arg(4);
    // Any mode other than 1, 2 or 3 keeps this shader and a width of 0, without an error.
    int32_t shader = game::shd_ruzovazo_shadow_only;
    double width = 0;
    if (RValue_EqualInt(mode.Raw(), 1)) {
        shader = game::shd_ruzovazo_shadow_4dir_1px;
        width = 1;
    } else if (RValue_EqualInt(mode.Raw(), 2)) {
        shader = game::shd_ruzovazo_shadow_8dir_1px;
        width = 1;
    } else if (RValue_EqualInt(mode.Raw(), 3)) {
        shader = game::shd_ruzovazo_shadow_8dir_2px;
        width = 2;
    }
    f.Line(1);
    // Only the offset is set here; this baker takes no colour arguments.
    bake::SetUniforms(f, shader, {{"u_vShadowDelta", {dx, dy}}});
    f.Line(2);
    const double x = dx.Real(), y = dy.Real();
    // The outline needs its width on all four sides and the shadow adds to it on its own sides.
    // Mode 3 with an offset of 2, -1 gives left 2, top 3, right 4 and bottom 2, so a glyph 10 wide
    // becomes 16 wide. The final true marks the new font as baked.
    vnl::CallArgs(f, vnl_self_vnl_Script_ruzovazo_font_bake_shader,
                  {f.Arg(0), f.Arg(1), bake::Shader(shader), 2.0, width + bake::Positive(-x),
                   width + bake::Positive(-y), width + bake::Positive(x), width + bake::Positive(y), f.Arg(5),
                   f.Arg(6), f.Arg(7), true});
    return f.Return();
}

// The global scripts, each binding its function's name.
RUZOVAZO_GLOBAL_BINDING(ruzovazo_font_bake_shader)
RUZOVAZO_GLOBAL_BINDING(ruzovazo_font_bake_outline_4dir)
RUZOVAZO_GLOBAL_BINDING(ruzovazo_font_bake_outline_8dir)
RUZOVAZO_GLOBAL_BINDING(ruzovazo_font_bake_outline_8dir_2px)
RUZOVAZO_GLOBAL_BINDING(ruzovazo_font_bake_shadow)
RUZOVAZO_GLOBAL_BINDING(ruzovazo_font_bake_outline_and_shadow)
