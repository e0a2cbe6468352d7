#version 330 core
// The post pass of the world picture: the camera draws its view surface over
// the whole GUI through this program. The colour's saturation is raised by
// u_saturation and the corners darken in a gentle vignette, round on the
// GUI of u_resolution pixels; u_intensity blends from the plain picture (0,
// returned as it is) to the full effect (1).
#include "common/pixel.glsl"
uniform float u_saturation;
uniform vec2 u_resolution;
uniform float u_intensity;
void main() {
    vec4 base = texture(vn_BaseTexture, v_texcoord) * v_colour;
    float amount = clamp(u_intensity, 0.0, 1.0);
    float grey = dot(base.rgb, vec3(0.299, 0.587, 0.114));
    vec3 saturated = clamp(mix(vec3(grey), base.rgb, u_saturation), 0.0, 1.0);
    vec2 size = max(u_resolution, vec2(1.0));
    vec2 centred = (v_texcoord - 0.5) * vec2(size.x / size.y, 1.0);
    float vignette = 1.0 - 0.35 * smoothstep(0.45, 1.1, length(centred));
    o_colour = vec4(mix(base.rgb, saturated * vignette, amount), base.a);
}
