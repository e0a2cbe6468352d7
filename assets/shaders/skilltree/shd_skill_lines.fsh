#version 330 core
// The skill tree's links, drawn additively without a texture: each quad a
// soft energy line in its vertex colour and alpha. The texture coordinate
// runs along the filled part (u, 0 at the prerequisite to the link's
// progress) and across the line (v, 0 to 1): a bright thread on the centre
// line inside a glow that fades to nothing at the quad's long edges, with
// pulses of energy running along u as u_time (the tree's clock) grows. With
// u_pixelated set the glow falls off in hard steps and the pulses move in
// whole blocks.
#include "common/pixel.glsl"
uniform float u_time;
uniform float u_pixelated;

void main() {
    bool pixelated = u_pixelated > 0.5;
    float across = clamp(abs(v_texcoord.y * 2.0 - 1.0), 0.0, 1.0);
    float along = v_texcoord.x;
    if (pixelated) {
        across = (floor(across * 6.0) + 0.5) / 6.0;
        along = floor(along * 40.0) / 40.0;
    }
    float thread = 1.0 - smoothstep(0.05, 0.2, across);
    float glow = pow(1.0 - across, 2.0) * 0.55;
    float pulse = pow(0.5 + 0.5 * sin((along * 12.0 - u_time * 0.8) * 3.14159265), 6.0);
    float strength = max(thread, glow) * (0.75 + 0.5 * pulse);
    if (pixelated) strength = floor(strength * 4.0 + 0.5) / 4.0;
    strength = clamp(strength, 0.0, 1.0);
    vec3 colour = mix(v_colour.rgb, PAL_WHITE.rgb, thread * 0.5);
    o_colour = vec4(colour, v_colour.a * strength);
}
