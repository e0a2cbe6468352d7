#version 330 core
// The net swing's ink-brush stroke over the quad that covers its square
// u_bbox (room pixels: left, top, width, height): an arc of radius u_radius
// about u_pivot, u_line_width wide, from u_angle_start (degrees, counter-
// clockwise on screen) over the fraction u_sweep of u_arc_angle (signed
// radians). The brush is thick behind and tapers to a dry tip at the head;
// its edge is ragged with a noise that crawls with u_time, and it thins and
// fades with u_fade and u_opacity. u_pixelate_enable snaps the square to
// cells of u_pixel_size pixels; u_dither_enable turns the soft alpha into
// an ordered dither.
#include "common/pixel.glsl"
uniform vec4 u_bbox;
uniform vec2 u_pivot;
uniform float u_radius;
uniform float u_angle_start;
uniform float u_arc_angle;
uniform float u_sweep;
uniform float u_fade;
uniform float u_line_width;
uniform float u_ink_color[3];
uniform float u_opacity;
uniform float u_time;
uniform float u_pixelate_enable;
uniform float u_pixel_size;
uniform float u_dither_enable;

const float TAU = 6.28318531;

void main() {
    vec2 p = u_bbox.xy + v_texcoord * u_bbox.zw;
    if (u_pixelate_enable > 0.5) {
        float cell = max(u_pixel_size, 1.0);
        p = (floor(p / cell) + 0.5) * cell;
    }
    vec2 d = p - u_pivot;
    float radius = length(d);
    // Counter-clockwise on screen, with the room's y axis pointing down.
    float angle = atan(-d.y, d.x);
    float start = radians(u_angle_start);
    float turn = u_arc_angle < 0.0 ? start - angle : angle - start;
    turn = mod(turn, TAU);
    float reach = abs(u_arc_angle) * clamp(u_sweep, 0.0, 1.0);
    float along = reach > 1e-4 ? turn / reach : 2.0;
    if (along > 1.0) discard;
    // Full width over the body, a taper to the head.
    float taper = smoothstep(1.0, 0.55, along) * 0.8 + 0.2;
    float ragged = vn_ValueNoise(vec2(turn * u_radius / 9.0, u_time * 3.0)) * 0.35 + 0.65;
    float halfWidth = 0.5 * u_line_width * taper * ragged * (1.0 - 0.5 * clamp(u_fade, 0.0, 1.0));
    float off = abs(radius - u_radius);
    float ink = 1.0 - smoothstep(halfWidth * 0.7, halfWidth, off);
    // Dry-brush streaks along the stroke.
    float streak = vn_ValueNoise(vec2((radius - u_radius) / max(u_line_width, 1.0) * 9.0, turn * 3.0));
    ink *= mix(0.7, 1.0, streak);
    float alpha = ink * clamp(u_opacity, 0.0, 1.0) * texture(vn_BaseTexture, v_texcoord).a;
    if (u_dither_enable > 0.5) alpha = step(vn_Bayer4(gl_FragCoord.xy), alpha);
    vec3 colour = vec3(u_ink_color[0], u_ink_color[1], u_ink_color[2]);
    o_colour = vec4(colour, alpha) * v_colour;
}
