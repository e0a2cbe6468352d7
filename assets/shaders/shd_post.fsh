#version 330 core
// The post pass of the world picture: the camera draws its view surface over
// the whole GUI through this program. The colour's saturation is raised by
// u_saturation, and u_intensity blends from the plain picture (0) to the
// saturated one (1). u_resolution is the GUI's size in pixels.
#include "common/pixel.glsl"
uniform float u_saturation;
uniform vec2 u_resolution;
uniform float u_intensity;
void main() {
    vec4 base = texture(vn_BaseTexture, v_texcoord) * v_colour;
    float grey = dot(base.rgb, vec3(0.299, 0.587, 0.114));
    vec3 saturated = clamp(mix(vec3(grey), base.rgb, u_saturation), 0.0, 1.0);
    o_colour = vec4(mix(base.rgb, saturated, clamp(u_intensity, 0.0, 1.0)), base.a);
}
