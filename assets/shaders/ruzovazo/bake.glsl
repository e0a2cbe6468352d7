// Shared by the text library's eight bake programs. Each is drawn once over
// a plain glyph page (the glyphs as their font's pixels, transparent
// elsewhere) into a cleared page with blending off, so what a program writes
// is the baked page's pixel exactly. A covered pixel (alpha above 0) keeps
// the page's colour and alpha; an uncovered one takes the outline or the
// shadow, or stays as the page has it.
uniform sampler2D vn_BaseTexture;
uniform vec2 u_vTexel;  // width and height of one texel of the page
in vec4 v_colour;
in vec2 v_texcoord;
out vec4 o_colour;

// The page's alpha at a point; nothing lies beyond the page's edges (the
// sampler would repeat the edge's texels there).
float bake_coverage(vec2 at) {
    if (any(lessThan(at, vec2(0.0))) || any(greaterThan(at, vec2(1.0)))) return 0.0;
    return texture(vn_BaseTexture, at).a;
}

// Whether a covered pixel lies at one of the offsets (in texels) from `at`.
bool bake_reach_4dir_1px(vec2 at) {
    vec2 t = u_vTexel;
    return max(max(bake_coverage(at + vec2(t.x, 0.0)), bake_coverage(at - vec2(t.x, 0.0))),
               max(bake_coverage(at + vec2(0.0, t.y)), bake_coverage(at - vec2(0.0, t.y)))) > 0.0;
}

bool bake_reach_8dir(vec2 at, float distance) {
    vec2 t = u_vTexel * distance;
    float reach = 0.0;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            if (dx == 0 && dy == 0) continue;
            reach = max(reach, bake_coverage(at + vec2(float(dx), float(dy)) * t));
        }
    }
    return reach > 0.0;
}

bool bake_reach_8dir_1px(vec2 at) { return bake_reach_8dir(at, 1.0); }
bool bake_reach_8dir_2px(vec2 at) { return bake_reach_8dir(at, 1.0) || bake_reach_8dir(at, 2.0); }

// Where the shadow falls: the page at the pixel less the shadow's offset
// (u_vShadowDelta, in pixels).
vec2 bake_shadow_source(vec2 at, vec2 delta) { return at - delta * u_vTexel; }
