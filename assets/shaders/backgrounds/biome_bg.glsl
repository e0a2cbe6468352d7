// What the three biomes' backdrop shaders share; each includes it after
// setting BIOME (1 teal sea cave, 2 violet, 3 amber). The canvas is
// stretched over the view; three tileable layers, each read from its
// texture only inside its rectangle (u_uvSprite1..3: left, top, right,
// bottom on the page, kept half a texel in), lie behind each other: the far
// wall, the middle and the near strata, each scrolled with u_camPos by its
// own depth and drifting with iTime by u_pixelSettings.z. The far layers
// fade into the biome's dark and a haze of its colour rises from below.
// With u_pixelSettings.x on the view is pixelated to u_pixelSettings.y
// lines and the shades step in dithered bands. u_stretch_int widens the far
// layer's tile.
uniform sampler2D u_texSprite1;
uniform sampler2D u_texSprite2;
uniform sampler2D u_texSprite3;
uniform vec4 u_uvSprite1;
uniform vec4 u_uvSprite2;
uniform vec4 u_uvSprite3;
uniform float iTime;
uniform vec2 u_camPos;
uniform float u_stretch_int;
uniform vec3 u_pixelSettings;

const vec2 VIEW = vec2(720.0, 405.0);
const float TILE = 256.0;
const vec3 DARK = BIOME == 1 ? PAL_ABYSS.rgb : BIOME == 2 ? PAL_PLUM.rgb : PAL_BARK.rgb;
const vec3 DEEP = PAL_INK.rgb;
const vec3 HAZE = BIOME == 1 ? PAL_TEAL.rgb : BIOME == 2 ? PAL_VIOLET.rgb : PAL_EMBER.rgb;

// A layer's colour at t (in tiles), t wrapped into the layer's rectangle.
vec4 vn_Layer(sampler2D tex, vec4 rect, vec2 t) {
    vec2 half_texel = 0.5 / vec2(textureSize(tex, 0));
    vec2 low = min(rect.xy, rect.zw) + half_texel;
    vec2 high = max(rect.xy, rect.zw) - half_texel;
    return texture(tex, clamp(mix(rect.xy, rect.zw, fract(t)), low, max(low, high)));
}

void main() {
    bool pixelated = u_pixelSettings.x > 0.5;
    vec2 uv = v_texcoord;
    if (pixelated) uv = vn_Pixelate(uv, VIEW, max(u_pixelSettings.y, 1.0));
    vec2 pixel = uv * VIEW;
    float drift = iTime * u_pixelSettings.z * TILE;
    vec2 far_at = (pixel + u_camPos * 0.15 + vec2(drift * 0.5, 0.0)) / (TILE * 1.5 * max(u_stretch_int, 0.25));
    vec2 mid_at = (pixel + u_camPos * 0.35 + vec2(drift, 0.0)) / TILE;
    vec2 near_at = (pixel + u_camPos * 0.6 + vec2(drift * 1.5, 0.0)) / (TILE * 0.75);
    vec4 far_layer = vn_Layer(u_texSprite1, u_uvSprite1, far_at);
    vec4 mid_layer = vn_Layer(u_texSprite2, u_uvSprite2, mid_at);
    vec4 near_layer = vn_Layer(u_texSprite3, u_uvSprite3, near_at);

    vec3 colour = mix(DEEP, DARK, 0.6) + far_layer.rgb * far_layer.a * 0.3;
    colour = mix(colour, mid_layer.rgb * 0.55, mid_layer.a * 0.6);
    colour = mix(colour, near_layer.rgb * 0.8, near_layer.a * 0.35);
    float haze = smoothstep(0.35, 1.0, uv.y) * (0.75 + 0.25 * sin(iTime * 0.5 + pixel.x * 0.01));
    colour = mix(colour, HAZE, haze * 0.3);
    if (pixelated) colour = vn_Dither(colour, floor(pixel), 16.0);
    o_colour = vec4(colour, 1.0) * v_colour * texture(vn_BaseTexture, v_texcoord).a;
}
