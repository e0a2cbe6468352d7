#version 330 core
// The glow trail's vertex stage: the standard one, which also hands on the
// vertex's position in GUI pixels, where the trail's points live.
layout(location = 0) in vec3 in_Position;
layout(location = 1) in vec4 in_Colour;
layout(location = 3) in vec2 in_TextureCoord;
uniform mat4 vn_Matrices[5];
out vec4 v_colour;
out vec2 v_texcoord;
out vec2 v_gui;
void main() {
    gl_Position = vn_Matrices[4] * vec4(in_Position, 1.0);
    v_colour = in_Colour;
    v_texcoord = in_TextureCoord;
    v_gui = in_Position.xy;
}
