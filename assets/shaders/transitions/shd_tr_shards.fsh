#version 330 core
// "shards": the old room breaks into crystal cells (irregular for type 0,
// square tiles turned by u_angle otherwise) that flip one by one to the new
// room: in strips along u_angle for mode 1, from the centre outward for 2,
// at random for other modes; a flipping cell refracts and its rim glows.
#include "common/pixel.glsl"
uniform float u_progress;
uniform vec2 u_resolution;
uniform float u_angle;
uniform float u_mode;
uniform float u_crystal_type;
uniform float u_crystal_scale;
uniform float u_refract_power;
uniform float u_border_glow;
uniform float u_strip_width;
uniform vec3 u_crystal_color;
uniform sampler2D u_tex_new_room;

void main() {
    vec4 base = texture(vn_BaseTexture, v_texcoord) * v_colour;
    float p = clamp(u_progress, 0.0, 1.0);
    if (p <= 0.0) {
        o_colour = base;
        return;
    }
    vec2 size = max(u_resolution, vec2(1.0));
    vec2 aspect = vec2(size.x / size.y, 1.0);
    float a = radians(u_angle);
    mat2 turn = mat2(cos(a), sin(a), -sin(a), cos(a));
    vec2 q = v_texcoord * aspect * max(u_crystal_scale, 1.0);
    vec2 centre;  // the cell's centre in q units
    float rim;    // distance to the cell's border, in cells
    if (u_crystal_type < 0.5) {
        vec2 g = floor(q);
        float best = 9.0, second = 9.0;
        centre = q;
        for (int y = -1; y <= 1; ++y) {
            for (int x = -1; x <= 1; ++x) {
                vec2 cellAt = g + vec2(x, y);
                vec2 site = cellAt + vec2(vn_Hash(cellAt), vn_Hash(cellAt + 17.0));
                float d = length(q - site);
                if (d < best) {
                    second = best;
                    best = d;
                    centre = site;
                } else if (d < second) {
                    second = d;
                }
            }
        }
        rim = (second - best) * 0.5;
    } else {
        vec2 r = turn * q;
        vec2 f = fract(r);
        centre = transpose(turn) * (floor(r) + 0.5);
        rim = min(min(f.x, 1.0 - f.x), min(f.y, 1.0 - f.y));
    }
    vec2 at = centre / (aspect * max(u_crystal_scale, 1.0));  // the centre in 0..1
    float order;
    if (u_mode > 0.5 && u_mode < 1.5) {
        vec2 dir = vec2(cos(a), sin(a));
        float along = dot(at - 0.5, dir) / max(0.5 * (abs(dir.x) + abs(dir.y)), 1e-4) * 0.5 + 0.5;
        float width = clamp(u_strip_width, 0.02, 1.0);
        order = floor(clamp(along, 0.0, 0.999) / width) * width + vn_Hash(centre) * width * 0.5;
    } else if (u_mode > 1.5 && u_mode < 2.5) {
        order = length((at - 0.5) * aspect) / length(0.5 * aspect) * 0.8 + vn_Hash(centre) * 0.2;
    } else {
        order = vn_Hash(centre);
    }
    order = clamp(order, 0.0, 1.0);
    float t = smoothstep(order * 0.7 + 0.05, order * 0.7 + 0.2, p);
    float mid = 1.0 - abs(2.0 * t - 1.0);
    vec2 pull = (at - v_texcoord) * u_refract_power * mid;
    vec4 old = texture(vn_BaseTexture, v_texcoord + pull);
    vec4 fresh = texture(u_tex_new_room, v_texcoord + pull);
    vec3 colour = mix(old.rgb, fresh.rgb, step(0.5, t));
    float edge = 1.0 - smoothstep(0.0, 0.08, rim);
    colour += u_crystal_color * u_border_glow * edge * mid;
    o_colour = vec4(clamp(colour, 0.0, 1.0), 1.0);
}
