#version 330 core
// The text library's pixel stage: the glyph's texture in the colour the
// vertex stage worked out, times the colour blend. Plain pages (render type
// 0) and pages with their effects baked in (1) show the texture as it is.
// Distance-field pages (2) hold in alpha a distance that is 0.5 on the
// glyph's edge and grows inward, spanning u_fSDFRange texels from 0 to 1:
// the first pass draws a soft shadow, an outline and the fill; the second
// pass (u_fSecondDraw 1) draws the fill alone, over the outlines of the
// glyphs beside it. Other pages draw nothing in a second pass.
uniform sampler2D vn_BaseTexture;
uniform vec4 u_vColourBlend;
uniform vec2 u_vTexel;
uniform float u_fSDFRange;
uniform float u_fSDFThicknessOffset;
uniform vec3 u_vShadowOffsetAndSoftness;
uniform vec4 u_vShadowColour;
uniform vec3 u_vOutlineColour;
uniform float u_fOutlineThickness;
uniform float u_fSecondDraw;
uniform float u_fRenderType;
in vec4 v_colour;
in vec2 v_texcoord;
out vec4 o_colour;

// The distance at uv in texels, positive inside the glyph, thickened.
float vn_Distance(vec2 uv) {
    return (texture(vn_BaseTexture, uv).a - 0.5) * max(u_fSDFRange, 1e-4) + u_fSDFThicknessOffset;
}

// A layer of colour c with coverage k over what lies below.
vec4 vn_Over(vec4 below, vec4 c, float k) {
    float a = c.a * k;
    float outA = a + below.a * (1.0 - a);
    vec3 rgb = outA > 0.0 ? (c.rgb * a + below.rgb * below.a * (1.0 - a)) / outA : vec3(0.0);
    return vec4(rgb, outA);
}

vec4 vn_DistanceField() {
    // Texels across one screen pixel, so that edges stay a pixel wide at
    // any scale.
    vec2 texel = max(abs(u_vTexel), vec2(1e-6));
    float perPixel = max(0.5 * (fwidth(v_texcoord.x) / texel.x + fwidth(v_texcoord.y) / texel.y), 1e-4);
    float d = vn_Distance(v_texcoord);
    float fill = clamp(d / perPixel + 0.5, 0.0, 1.0);
    if (u_fSecondDraw > 0.5) return vec4(v_colour.rgb, v_colour.a * fill);
    vec4 colour = vec4(0.0);
    if (u_vShadowColour.a > 0.0) {
        float shadowD = vn_Distance(v_texcoord - u_vShadowOffsetAndSoftness.xy * texel);
        float width = max(perPixel, u_vShadowOffsetAndSoftness.z * max(u_fSDFRange, 1e-4));
        colour = vec4(u_vShadowColour.rgb, u_vShadowColour.a * clamp(shadowD / width + 0.5, 0.0, 1.0));
    }
    if (u_fOutlineThickness > 0.0) {
        colour = vn_Over(colour, vec4(u_vOutlineColour, 1.0),
                         clamp((d + u_fOutlineThickness) / perPixel + 0.5, 0.0, 1.0));
    }
    colour = vn_Over(colour, vec4(v_colour.rgb, 1.0), fill);
    return vec4(colour.rgb, colour.a * v_colour.a);
}

void main() {
    // A page whose effects are baked in has no fill apart from its outline:
    // its first pass drew everything, and a second would only darken the
    // soft edges and shadows it drew.
    if (u_fSecondDraw > 0.5 && u_fRenderType < 1.5) discard;
    vec4 colour = u_fRenderType > 1.5 ? vn_DistanceField() : texture(vn_BaseTexture, v_texcoord) * v_colour;
    o_colour = colour * u_vColourBlend;
}
