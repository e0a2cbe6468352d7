// What the three biomes' cave shaders share; each includes it after setting
// BIOME (1 teal rock with silver, 2 violet rock with orchid crystals, 3 amber
// rock with gold). The quad covers the view: u_camPos plus the texture
// coordinate times u_camSize is the room point, its cell the point over
// u_tileSize; the mask (u_maskTex, one texel a cell of a room u_mapSize
// pixels large, point sampled) holds the cell's tile data in red (0 open,
// 1 rock, 3 silver, 4 shard, 5 crystal, 6 gold). Open cells stay clear so
// the backdrop shows. Solid ones take four shades of the biome's rock, lit
// from above-left along their rims and darker inside, ore veins in the
// biome's ore colour with glints that come and go with iTime, and the light
// of up to u_lightCount lights (x, y, range in u_lightPosRange; red, green,
// blue in u_lightColor) with a soft falloff. With u_pixelMode on the room
// point is snapped to u_pixelScale blocks and the light steps in dithered
// bands, the pixel-art look.
uniform sampler2D u_maskTex;
uniform float iTime;
uniform vec2 u_camPos;
uniform vec2 u_camSize;
uniform vec2 u_mapSize;
uniform float u_tileSize;
uniform float u_pixelScale;
uniform int u_pixelMode;
uniform int u_lightCount;
uniform float u_lightPosRange[24];
uniform float u_lightColor[24];

// The rock's four shades, dark to light, by biome.
const vec3 ROCK_1[4] = vec3[4](PAL_INK.rgb, PAL_ABYSS.rgb, PAL_SEA.rgb, PAL_TEAL.rgb);
const vec3 ROCK_2[4] = vec3[4](PAL_INK.rgb, PAL_NIGHT.rgb, PAL_PLUM.rgb, PAL_VIOLET.rgb);
const vec3 ROCK_3[4] = vec3[4](PAL_BARK.rgb, PAL_WOOD.rgb, PAL_SAND.rgb, PAL_AMBER.rgb);
// The ore's colour and its glint.
const vec3 ORE = BIOME == 1 ? PAL_SILVER.rgb : BIOME == 2 ? PAL_ORCHID.rgb : PAL_GOLD.rgb;
const vec3 ORE_SHINE = BIOME == 1 ? PAL_WHITE.rgb : BIOME == 2 ? PAL_PINK.rgb : PAL_CREAM.rgb;
// How much light the rock keeps with no light near: the light controller's
// darkness lies over it anyway, so this only keeps rims readable in holes.
const float AMBIENT = 0.65;

// The tile index of a cell, 0 outside the map.
float vn_TileAt(vec2 cell, vec2 cells) {
    if (any(lessThan(cell, vec2(0.0))) || any(greaterThanEqual(cell, cells))) return 0.0;
    return floor(texture(u_maskTex, (cell + 0.5) / cells).r * 255.0 + 0.5);
}

// The light at a room point: each light full at its centre and gone at its
// range, eased so its edge has no hard ring.
vec3 vn_Lights(vec2 room) {
    vec3 sum = vec3(0.0);
    for (int i = 0; i < 8; ++i) {
        if (i >= u_lightCount) break;
        vec2 at = vec2(u_lightPosRange[i * 3], u_lightPosRange[i * 3 + 1]);
        float range = max(u_lightPosRange[i * 3 + 2], 1.0);
        float reach = clamp(1.0 - distance(room, at) / range, 0.0, 1.0);
        reach = reach * reach * (3.0 - 2.0 * reach);
        sum += vec3(u_lightColor[i * 3], u_lightColor[i * 3 + 1], u_lightColor[i * 3 + 2]) * reach;
    }
    return sum;
}

void main() {
    vec2 room = u_camPos + v_texcoord * u_camSize;
    bool pixelated = u_pixelMode != 0;
    float block = max(u_pixelScale, 1.0);
    if (pixelated) room = (floor(room / block) + 0.5) * block;
    float size = max(u_tileSize, 1.0);
    vec2 cells = max(floor(u_mapSize / size), vec2(1.0));
    vec2 cell = floor(room / size);
    float tile = vn_TileAt(cell, cells);
    if (tile < 0.5) {
        o_colour = vec4(0.0);
        return;
    }
    // Rims: a band along each side that meets open cave, the top and left
    // ones catching the light, the bottom and right ones in shadow.
    vec2 inCell = fract(room / size);
    float band = 3.0 / size;
    float lit = 0.0;
    float shade = 0.0;
    if (inCell.y < band && vn_TileAt(cell + vec2(0.0, -1.0), cells) < 0.5) lit = 1.0;
    if (inCell.x < band && vn_TileAt(cell + vec2(-1.0, 0.0), cells) < 0.5) lit = max(lit, 0.7);
    if (inCell.y > 1.0 - band && vn_TileAt(cell + vec2(0.0, 1.0), cells) < 0.5) shade = 1.0;
    if (inCell.x > 1.0 - band && vn_TileAt(cell + vec2(1.0, 0.0), cells) < 0.5) shade = max(shade, 0.7);
    // Inner shading: coarse grain in 4-pixel flecks over a slow mottling.
    float grain = vn_Hash(floor(room / 4.0));
    float mottle = vn_ValueNoise(room / 40.0);
    float t = 0.3 + 0.25 * mottle + 0.15 * grain + 0.45 * lit - 0.35 * shade;

    vec3 light = AMBIENT + vn_Lights(room);
    float level = clamp(t * min(dot(light, vec3(0.299, 0.587, 0.114)), 1.6), 0.0, 1.0);
    if (pixelated) level += (vn_Bayer4(room / block) - 0.5) * 0.2;
    vec3 colour = BIOME == 1 ? vn_Ramp(ROCK_1, level) : BIOME == 2 ? vn_Ramp(ROCK_2, level) : vn_Ramp(ROCK_3, level);

    // Ore cells carry veins: thin diagonal streaks with a few glinting specks.
    if (tile > 2.5) {
        float streak = fract(dot(floor(room / 2.0), vec2(0.5, 0.35)) + vn_Hash(cell) * 3.0);
        float vein = step(0.72, streak) * step(0.35, vn_ValueNoise(room / 6.0 + tile));
        float glint = step(0.985, vn_Hash(floor(room / 2.0) + floor(iTime * 1.5)));
        vec3 ore = tile > 3.5 && tile < 4.5 ? PAL_AQUA.rgb : ORE;
        colour = mix(colour, ore, vein);
        colour = mix(colour, ORE_SHINE, glint * vein);
    }
    vec3 tint = light / max(max(light.r, max(light.g, light.b)), 1.0);
    o_colour = vec4(colour * mix(vec3(1.0), tint, 0.35), 1.0) * v_colour;
}
