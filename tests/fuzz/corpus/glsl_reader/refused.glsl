#version 330 core
#include "self.glsl"
flat in int v;
layout(location = 16) in vec2 p;
uniform float a; uniform float b;
