// Generator step 10: every page's vertices. The glyphs are walked in order
// with the style entries between them replayed (colour, colour cycle,
// effect bits, events, regions); each visible glyph, each frame of an
// in-line sprite and each in-line surface or texture becomes one quad of
// six vertices in the page's buffer for its material. On request the page
// also keeps its plain text and a grid of its glyphs' boxes. The pages'
// buffers are closed at the end, frozen when the element asks.
//
// A vertex is 44 bytes: position (x, y, the packed index: glyph index x 1000
// + line on the page), normal (0, in-line sprite data, effect bits), colour
// (alpha in the top byte, or the packed cycle value while a cycle runs),
// texture coordinate, and the vector from the corner to the quad's centre.
// In curve mode x and y hold the curve parameter and the centre's y.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "runner/core/reference.h"
#include "runner/core/value_convert.h"
#include "runner/gfx/vertex_buffer.h"
#include "textlib/layout/ruzovazo_layout_support.h"

VNL_VAR(_generator_state);
VNL_VAR(__generator_state);
VNL_VAR(_buffer);
VNL_VAR(__buffer_a);
VNL_VAR(__glyph_grid);
VNL_VAR(__control_grid);
VNL_VAR(__vbuff_pos_grid);
VNL_VAR(__word_grid);
VNL_VAR(__line_grid);
VNL_VAR(__element);
VNL_VAR(__glyph_count);
VNL_VAR(__control_count);
VNL_VAR(__line_count);
VNL_VAR(__bezier_lengths_array);
VNL_VAR(__allow_text_getter);
VNL_VAR(__allow_glyph_data_getter);
VNL_VAR(__freeze);
VNL_VAR(__pages);
VNL_VAR(__pages_array);
VNL_VAR(__glyph_start);
VNL_VAR(__char_events);
VNL_VAR(__line_events);
VNL_VAR(__region_array);
VNL_VAR(__text);
VNL_VAR(__get_vertex_buffer);
VNL_VAR(__ensure_glyph_grid);
VNL_VAR(__finalize_vertex_buffers);
VNL_VAR(position);
VNL_VAR(character_index);
VNL_VAR(line_index);
VNL_VAR(name);
VNL_VAR(bbox_array);
VNL_VAR(start_glyph);
VNL_VAR(end_glyph);
VNL_VAR(x1);
VNL_VAR(y1);
VNL_VAR(x2);
VNL_VAR(y2);
VNL_FUNC(array_length);
VNL_FUNC(array_push);
VNL_FUNC(buffer_read);
VNL_FUNC(buffer_seek);
VNL_FUNC(buffer_write);
VNL_FUNC(ds_grid_get_max);
VNL_FUNC(ds_grid_get_min);
VNL_FUNC(ds_grid_set_grid_region);
VNL_FUNC(sprite_get_height);
VNL_FUNC(sprite_get_name);
VNL_FUNC(sprite_get_number);
VNL_FUNC(sprite_get_uvs);
VNL_FUNC(sprite_get_width);
VNL_FUNC(string);
VNL_FUNC(variable_struct_get);
VNL_FUNC(variable_struct_set);

namespace write_vbuffs {

using textlib::LayoutGrid;

constexpr int32_t kBufferU8 = 1;
constexpr int32_t kBufferString = 11;
constexpr int32_t kSeekStart = 0;
constexpr int32_t kSubstituteByte = 26;  // stands for a sprite, surface or texture in the page text
constexpr int32_t kCurveSamples = 20;    // arc lengths at t = 0, 1/19 .. 1
constexpr double kCurveSegments = 19;
constexpr int32_t kMaxSpriteFrames = 127;
constexpr double kMaxImageSpeed = 2;
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;
constexpr int32_t kAnimatedSpriteBit = 1;  // effect bit 0

// A colour entry as the 32 bits a vertex carries; what is no number gives 0.
uint32_t ColourBits(const vnl::Value& value) {
    const double real = value.Real();
    if (!std::isfinite(real)) return 0;
    return uint32_t(uint64_t(Real_TruncateToInt64(real)));
}

// A member that may be unset (a page with no glyphs has no start), as a
// number: 0 when undefined.
double Number(const vnl::Value& value) {
    return value.IsUndefined() ? 0 : value.Real();
}

// A count read from a grid or a record, as a loop bound in [0, limit].
int32_t Bounded(double value, int32_t limit) {
    if (!(value > 0)) return 0;
    return value >= double(limit) ? limit : int32_t(value);
}

struct Quad {
    double left, top, right, bottom;
    double u0, v0, u1, v1;
    double hw, hh;
};

class VertexWriter {
public:
    VertexWriter(vnl::Frame& f, const vnl::Value& state)
        : f_(f),
          model_(textlib::SelfValue(f)),
          state_(state),
          glyphs_(f, vnl::Member(state, vnl_var___glyph_grid)),
          controls_(f, vnl::Member(state, vnl_var___control_grid)),
          positions_(f, vnl::Member(state, vnl_var___vbuff_pos_grid)),
          words_(f, vnl::Member(state, vnl_var___word_grid)),
          lines_(f, vnl::Member(state, vnl_var___line_grid)) {
        const vnl::Value element = vnl::Member(state, vnl_var___element);
        textGetter_ = vnl::Member(element, vnl_var___allow_text_getter).Bool();
        glyphDataGetter_ = vnl::Member(element, vnl_var___allow_glyph_data_getter).Bool();
        glyphTotal_ = Bounded(vnl::Member(state, vnl_var___glyph_count).Real(), INT32_MAX);
        controlTotal_ = Bounded(vnl::Member(state, vnl_var___control_count).Real(), INT32_MAX);
        lineTotal_ = Bounded(vnl::Member(state, vnl_var___line_count).Real(), INT32_MAX);
        const vnl::Value lengths = vnl::Member(state, vnl_var___bezier_lengths_array);
        if (lengths.Kind() == VALUE_ARRAY &&
            vnl::Call(f, vnl_fn_array_length, lengths).Real() >= double(kCurveSamples)) {
            curve_ = true;
            for (int32_t i = 0; i < kCurveSamples; ++i)
                curveLengths_[size_t(i)] = vnl::Index(lengths, i).Real();
        }
    }

    void Run(const vnl::Value& buffer) {
        buffer_ = buffer;
        textlib::WriteQuadEdges(f_, glyphs_.Handle(), positions_.Handle(), glyphTotal_);
        const vnl::Value pages = vnl::Member(model_, vnl_var___pages_array);
        const int32_t pageCount =
            std::min(Bounded(Number(vnl::Member(model_, vnl_var___pages)), INT32_MAX),
                     vnl::Call(f_, vnl_fn_array_length, pages).Int());
        for (int32_t p = 0; p < pageCount; ++p) WritePage(vnl::Index(pages, p));
    }

private:
    void WritePage(const vnl::Value& page) {
        page_ = page;
        charEvents_ = vnl::Member(page, vnl_var___char_events);
        lineEvents_ = vnl::Member(page, vnl_var___line_events);
        lastMaterial_.reset();
        vertexBuffer_ = -1;
        packed_ = 0;
        const int32_t start =
            Bounded(Number(vnl::Member(page, vnl_var___glyph_start)), glyphTotal_);
        const int32_t count =
            Bounded(Number(vnl::Member(page, vnl_var___glyph_count)), glyphTotal_ - start);
        const int32_t last = start + count - 1;

        if (glyphDataGetter_ && count > 0) CopyGlyphGrid(page, start, last);
        if (textGetter_) vnl::Call(f_, vnl_fn_buffer_seek, buffer_, kSeekStart, 0);

        for (int32_t g = start; g <= last; ++g) {
            packed_ = glyphs_.Real(g, textlib::GLYPH_ROW_ANIMATION_INDEX);
            ReplayControls(g);
            const double unicode = glyphs_.Real(g, textlib::GLYPH_ROW_UNICODE);
            if (unicode >= 0) {
                if (textGetter_) {
                    vnl::Call(f_, vnl_self_vnl_Script___ruzovazo_buffer_write_unicode, buffer_,
                              glyphs_.Cell(g, textlib::GLYPH_ROW_UNICODE));
                }
                if (unicode >= 33 && unicode != 160 && unicode != 8203) GlyphQuad(g);
            } else if (unicode == -1) {
                InlineSprite(g);
            } else if (unicode == -2 || unicode == -3) {
                if (textGetter_)
                    vnl::Call(f_, vnl_fn_buffer_write, buffer_, kBufferU8, kSubstituteByte);
                GlyphQuad(g);
            }
        }

        // A region still open at the page's end is recorded here and goes on
        // from the glyph after the page.
        if (region_) {
            RecordRegion(region_->name, region_->start, last);
            region_->start = last + 1;
        }

        if (textGetter_) {
            vnl::Call(f_, vnl_fn_buffer_write, buffer_, kBufferU8, 0);
            vnl::Call(f_, vnl_fn_buffer_seek, buffer_, kSeekStart, 0);
            vnl::SetMember(page, vnl_var___text,
                           vnl::Call(f_, vnl_fn_buffer_read, buffer_, kBufferString));
        }
    }

    // The page's glyph grid: code point, the four quad edges and the glyph's
    // y, from column 0 on.
    void CopyGlyphGrid(const vnl::Value& page, int32_t start, int32_t last) {
        const vnl::Value grid = textlib::CallOn(f_, page, vnl_var___ensure_glyph_grid);
        const auto copy = [&](const vnl::Value& from, int32_t row0, int32_t row1, int32_t toRow) {
            vnl::Call(f_, vnl_fn_ds_grid_set_grid_region, grid, from, start, row0, last, row1, 0,
                      toRow);
        };
        copy(glyphs_.Handle(), textlib::GLYPH_ROW_UNICODE, textlib::GLYPH_ROW_UNICODE, 0);
        copy(positions_.Handle(), textlib::VBUFF_POS_LEFT, textlib::VBUFF_POS_BOTTOM, 1);
        copy(glyphs_.Handle(), textlib::GLYPH_ROW_Y, textlib::GLYPH_ROW_Y, 5);
    }

    // The control entries that apply from glyph g on and have not been
    // replayed yet (never past the entries the build wrote).
    void ReplayControls(int32_t g) {
        const int32_t upTo =
            Bounded(glyphs_.Real(g, textlib::GLYPH_ROW_CONTROL_COUNT), controlTotal_);
        for (; control_ < upTo; ++control_) {
            const vnl::Value data = controls_.Cell(control_, textlib::CONTROL_DATA);
            switch (int32_t(Bounded(controls_.Real(control_, textlib::CONTROL_TYPE), 1000))) {
                case textlib::CONTROL_EVENT:
                    FileEvent(data);
                    break;
                case textlib::CONTROL_COLOUR:
                    stateColour_ = ColourBits(data);
                    writeColour_ = stateColour_;
                    break;
                case textlib::CONTROL_EFFECT_FLAGS:
                    effectBits_ = data.Real();
                    break;
                case textlib::CONTROL_CYCLE:
                    writeColour_ = data.IsUndefined() ? stateColour_ : ColourBits(data);
                    break;
                case textlib::CONTROL_REGION:
                    if (region_) RecordRegion(region_->name, region_->start, g - 1);
                    region_.reset();
                    if (!data.IsUndefined()) region_ = OpenRegion{data, g};
                    break;
                default:
                    break;
            }
        }
    }

    // Stamps an event with the place of the glyph it precedes and files it
    // under its position and its line. Position 0 keeps the line number;
    // later positions on the line are filed under the number after it.
    void FileEvent(const vnl::Value& event) {
        if (event.Object() == nullptr) return;
        const double packed = std::isfinite(packed_) ? packed_ : 0;
        const double position = std::trunc(packed / 1000);
        const double line = std::fmod(packed, 1000) + (position > 0 ? 1 : 0);
        vnl::SetMember(event, vnl_var_position, position);
        vnl::SetMember(event, vnl_var_character_index, position);
        vnl::SetMember(event, vnl_var_line_index, line);
        File(charEvents_, position, event);
        File(lineEvents_, line, event);
    }
    void File(const vnl::Value& dict, double key, const vnl::Value& event) {
        const vnl::Value name = vnl::Call(f_, vnl_fn_string, key);
        vnl::Value list = vnl::Call(f_, vnl_fn_variable_struct_get, dict, name);
        if (list.Kind() != VALUE_ARRAY) {
            list = vnl::Array(f_, {});
            vnl::Call(f_, vnl_fn_variable_struct_set, dict, name, list);
        }
        vnl::Call(f_, vnl_fn_array_push, list, event);
    }

    // A region's record on the current page: one box per line it touches.
    // The walk starts at the first line that ends at or after the region's
    // first glyph (the lines before it contribute nothing).
    void RecordRegion(const vnl::Value& name, int32_t a, int32_t b) {
        if (a > b) return;
        const vnl::Value boxes = vnl::Array(f_, {});
        int32_t lo = 0, hi = lineTotal_;
        while (lo < hi) {
            const int32_t mid = lo + (hi - lo) / 2;
            if (LineLastGlyph(mid) < a)
                lo = mid + 1;
            else
                hi = mid;
        }
        int32_t o = a;
        for (int32_t line = lo; line < lineTotal_ && b >= o; ++line) {
            // The line's last glyph, checked before it becomes an index.
            const double last = LineLastGlyph(line);
            if (!(last >= double(o))) continue;
            const int32_t m = last >= double(b) ? b : int32_t(last);
            const vnl::Value box = vnl::Struct();
            const auto edge = [&](const LinkRecord& fn, int32_t row) {
                return vnl::Call(f_, fn, positions_.Handle(), o, row, m, row);
            };
            vnl::SetMember(box, vnl_var_x1, edge(vnl_fn_ds_grid_get_min, textlib::VBUFF_POS_LEFT));
            vnl::SetMember(box, vnl_var_y1, edge(vnl_fn_ds_grid_get_min, textlib::VBUFF_POS_TOP));
            vnl::SetMember(box, vnl_var_x2, edge(vnl_fn_ds_grid_get_max, textlib::VBUFF_POS_RIGHT));
            vnl::SetMember(box, vnl_var_y2,
                           edge(vnl_fn_ds_grid_get_max, textlib::VBUFF_POS_BOTTOM));
            vnl::Call(f_, vnl_fn_array_push, boxes, box);
            o = m + 1;
        }
        const double start = Number(vnl::Member(page_, vnl_var___glyph_start));
        const vnl::Value record = vnl::Struct();
        vnl::SetMember(record, vnl_var_name, name);
        vnl::SetMember(record, vnl_var_bbox_array, boxes);
        vnl::SetMember(record, vnl_var_start_glyph, a - start);
        vnl::SetMember(record, vnl_var_end_glyph, b - start);
        vnl::Call(f_, vnl_fn_array_push, vnl::Member(page_, vnl_var___region_array), record);
    }
    double LineLastGlyph(int32_t line) {
        const double lastWord = lines_.Real(line, textlib::LINE_WORD_END);
        if (!std::isfinite(lastWord)) return -1;
        return words_.Real(Real_ClampToInt32(lastWord), textlib::WORD_GLYPH_END);
    }

    void GlyphQuad(int32_t g) {
        const double width = glyphs_.Real(g, textlib::GLYPH_ROW_WIDTH);
        const double height = glyphs_.Real(g, textlib::GLYPH_ROW_HEIGHT);
        const Quad quad{positions_.Real(g, textlib::VBUFF_POS_LEFT),
                        positions_.Real(g, textlib::VBUFF_POS_TOP),
                        positions_.Real(g, textlib::VBUFF_POS_RIGHT),
                        positions_.Real(g, textlib::VBUFF_POS_BOTTOM),
                        glyphs_.Real(g, textlib::GLYPH_ROW_U0),
                        glyphs_.Real(g, textlib::GLYPH_ROW_V0),
                        glyphs_.Real(g, textlib::GLYPH_ROW_U1),
                        glyphs_.Real(g, textlib::GLYPH_ROW_V1),
                        0.5 * width,
                        0.5 * height};
        WriteQuad(glyphs_.Cell(g, textlib::GLYPH_ROW_MATERIAL), quad);
    }

    // An in-line sprite: one quad, or one per frame when it animates, each
    // carrying its frame, the frame count and the speed for the shader.
    void InlineSprite(int32_t g) {
        if (textGetter_) vnl::Call(f_, vnl_fn_buffer_write, buffer_, kBufferU8, kSubstituteByte);
        const vnl::Value sprite = glyphs_.Cell(g, textlib::GLYPH_ROW_SPRITE);
        const double first = glyphs_.Real(g, textlib::GLYPH_ROW_IMAGE_INDEX);
        double speed = glyphs_.Real(g, textlib::GLYPH_ROW_IMAGE_SPEED);
        const double x = glyphs_.Real(g, textlib::GLYPH_ROW_X);
        const double y = glyphs_.Real(g, textlib::GLYPH_ROW_Y);
        const double w = glyphs_.Real(g, textlib::GLYPH_ROW_WIDTH);
        const double h = glyphs_.Real(g, textlib::GLYPH_ROW_HEIGHT);
        packed_ = glyphs_.Real(g, textlib::GLYPH_ROW_ANIMATION_INDEX);
        const double rx = vnl::Call(f_, vnl_fn_sprite_get_width, sprite).Real() / w;
        const double ry = vnl::Call(f_, vnl_fn_sprite_get_height, sprite).Real() / h;

        const double savedBits = effectBits_;
        if (speed > 0) effectBits_ = double(Real_TruncateToInt64(effectBits_) | kAnimatedSpriteBit);

        int32_t frames = Bounded(vnl::Call(f_, vnl_fn_sprite_get_number, sprite).Real(), INT32_MAX);
        if (frames > kMaxSpriteFrames) {
            textlib::Trace(f_, {"In-line sprites cannot have more than 127 frames (",
                                vnl::Call(f_, vnl_fn_sprite_get_name, sprite), ")"});
            frames = kMaxSpriteFrames;
        }
        if (speed > kMaxImageSpeed) {
            textlib::Trace(f_, {std::string("Image speed cannot be more than 2.0 (") +
                                vnl::Call(f_, vnl_fn_string, speed).Text() + ")"});
            speed = kMaxImageSpeed;
        } else if (speed < 0) {
            textlib::Trace(f_, {std::string("Image speed cannot be less than 0.0 (") +
                                vnl::Call(f_, vnl_fn_string, speed).Text() + ")"});
            speed = 0;
        }

        // The frame field holds seven bits: a frame counted up past the
        // sprite's last wraps to its first, as the shader's frame count
        // does, instead of carrying into the count.
        const double speedField = 16384 * std::floor(256 * speed) + 128 * frames;
        const double fieldCount = std::max(frames, 1);
        double field = std::isfinite(first) ? std::fmod(std::floor(first), fieldCount) : 0;
        if (field < 0) field += fieldCount;
        double frame = first;
        const int32_t quads = speed > 0 ? frames : 1;
        for (int32_t i = 0; i < quads; ++i) {
            spriteData_ = speedField + field;
            const vnl::Value material =
                vnl::Call(f_, vnl_self_vnl_Script___ruzovazo_sprite_get_material, sprite, frame);
            const vnl::Value uvs = vnl::Call(f_, vnl_fn_sprite_get_uvs, sprite, frame);
            const auto uv = [&](int32_t k) { return vnl::Index(uvs, k).Real(); };
            const double left = std::floor(x + uv(4) / rx);
            const double top = std::floor(y + uv(5) / ry);
            const double right = left + uv(6) * w;
            const double bottom = top + uv(7) * h;
            WriteQuad(material, {left, top, right, bottom, uv(0), uv(1), uv(2), uv(3),
                                 0.5 * (right - left), 0.5 * (bottom - top)});
            frame += 1;
            field = field + 1 >= fieldCount ? 0 : field + 1;
        }
        effectBits_ = savedBits;
        spriteData_ = 0;
    }

    // The curve parameter of a quad's centre: its x measured along the
    // curve's arc lengths. The search restarts only when the centre moves
    // down (a new line), not on a new page.
    double CurveParameter(double cx, double cy) {
        if (cy > curvePrevY_) {
            curveSegment_ = 0;
            curveD0_ = 0;
            curveD1_ = curveLengths_[1];
        }
        curvePrevY_ = cy;
        for (;;) {
            if (cx <= curveD1_) {
                // A segment of no length (points of the curve on top of each
                // other) puts the glyph at the segment's start.
                const double span = curveD1_ - curveD0_;
                const double within = span > 0 ? (cx - curveD0_) / span : 0;
                return (curveSegment_ + within) / kCurveSegments;
            }
            curveSegment_ += 1;
            if (curveSegment_ >= int32_t(kCurveSegments)) return 1;
            curveD0_ = curveD1_;
            curveD1_ = curveLengths_[size_t(curveSegment_ + 1)];
        }
    }

    void WriteQuad(const vnl::Value& material, Quad q) {
        if (!lastMaterial_ || lastMaterial_->Object() != material.Object() ||
            lastMaterial_->Kind() != material.Kind()) {
            lastMaterial_ = material;
            const vnl::Value buffer =
                textlib::CallOn(f_, page_, vnl_var___get_vertex_buffer, {material});
            vertexBuffer_ = buffer.Kind() == VALUE_REF ? RValue_RefIndex(buffer.Raw()) : -1;
        }
        if (curve_) {
            const double cx = q.left + q.hw, cy = q.top + q.hh;
            const double t = CurveParameter(cx, cy);
            q.left = q.right = t;
            q.top = q.bottom = cy;
        }
        const float z = float(packed_), sprite = float(spriteData_), bits = float(effectBits_);
        const auto vertex = [&](double x, double y, double u, double v, double cx, double cy) {
            VertexBuffer_Position3D(vertexBuffer_, float(x), float(y), z);
            VertexBuffer_Normal(vertexBuffer_, 0, sprite, bits);
            VertexBuffer_Argb(vertexBuffer_, writeColour_);
            VertexBuffer_Texcoord(vertexBuffer_, float(u), float(v));
            VertexBuffer_Float2(vertexBuffer_, float(cx), float(cy));
        };
        vertex(q.left, q.top, q.u0, q.v0, q.hw, q.hh);
        vertex(q.right, q.bottom, q.u1, q.v1, -q.hw, -q.hh);
        vertex(q.left, q.bottom, q.u0, q.v1, q.hw, -q.hh);
        vertex(q.right, q.bottom, q.u1, q.v1, -q.hw, -q.hh);
        vertex(q.left, q.top, q.u0, q.v0, q.hw, q.hh);
        vertex(q.right, q.top, q.u1, q.v0, -q.hw, q.hh);
    }

    struct OpenRegion {
        vnl::Value name;
        int32_t start;
    };

    vnl::Frame& f_;
    vnl::Value model_;
    vnl::Value state_;
    LayoutGrid glyphs_;
    LayoutGrid controls_;
    LayoutGrid positions_;
    LayoutGrid words_;
    LayoutGrid lines_;
    vnl::Value buffer_;
    bool textGetter_ = false;
    bool glyphDataGetter_ = false;
    int32_t glyphTotal_ = 0;
    int32_t controlTotal_ = 0;
    int32_t lineTotal_ = 0;

    // Carried across pages.
    uint32_t stateColour_ = kOpaqueWhite;
    uint32_t writeColour_ = kOpaqueWhite;
    double effectBits_ = 0;
    double spriteData_ = 0;
    int32_t control_ = 0;
    std::optional<OpenRegion> region_;
    bool curve_ = false;
    std::array<double, kCurveSamples> curveLengths_{};
    int32_t curveSegment_ = 0;
    double curveD0_ = 0;
    double curveD1_ = 0;
    double curvePrevY_ = -INFINITY;

    // Per page.
    vnl::Value page_;
    vnl::Value charEvents_;
    vnl::Value lineEvents_;
    std::optional<vnl::Value> lastMaterial_;
    int32_t vertexBuffer_ = -1;
    double packed_ = 0;
};

}  // namespace write_vbuffs

RValue* vnl_Script___ruzovazo_gen_10_write_vbuffs(CInstance* self, CInstance* other, RValue* result,
                                                  int32_t argc, RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_gen_10_write_vbuffs", self, other, result, argc,
                       argv);
    const vnl::Value state =
        textlib::SystemStatic(f, vnl_self_vnl_Script___ruzovazo_gen_10_write_vbuffs,
                              vnl_var__generator_state, vnl_var___generator_state);
    const vnl::Value buffer = textlib::SystemStatic(
        f, vnl_self_vnl_Script___ruzovazo_gen_10_write_vbuffs, vnl_var__buffer, vnl_var___buffer_a);
    f.Line(1);
    write_vbuffs::VertexWriter(f, state).Run(buffer);
    f.Line(2);
    const vnl::Value element = vnl::Member(state, vnl_var___element);
    textlib::CallOn(f, textlib::SelfValue(f), vnl_var___finalize_vertex_buffers,
                    {vnl::Member(element, vnl_var___freeze)});
    return f.Return();
}
