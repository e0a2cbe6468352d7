#version 330 core
#include "a.glsl"
layout(location = 0) in vec3 in_Position;
uniform mat4 vn_Matrices[5];
uniform sampler2D vn_BaseTexture;
uniform vec4 u_x[3]; // c
/* block
uniform float hidden; */
uniform int u_i;
void main() {}
