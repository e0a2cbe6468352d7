// What the three biomes' cave shaders share. The quad covers the view:
// u_camPos plus the texture coordinate times u_camSize is the room point, its
// cell the point over u_tileSize; the mask (u_maskTex, one texel a cell of a
// room u_mapSize pixels large, point sampled) holds the cell's tile data in
// red (0 open, 1 rock, 3 silver, 4 shard, 5 crystal, 6 gold). Open cells stay
// clear so the backdrop shows; solid ones take the biome's rock and ore
// colours (ROCK_DARK, ROCK_LIGHT, ORE_GLOW, set by the including shader),
// a rim where they meet open cave, and the light of up to u_lightCount
// lights (x, y, range in u_lightPosRange; red, green, blue in u_lightColor).
// With u_pixelMode on the room point is snapped to u_pixelScale blocks.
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

// The tile index of a cell, 0 outside the map.
float vn_TileAt(vec2 cell, vec2 cells) {
    if (any(lessThan(cell, vec2(0.0))) || any(greaterThanEqual(cell, cells))) return 0.0;
    return floor(texture(u_maskTex, (cell + 0.5) / cells).r * 255.0 + 0.5);
}

vec3 vn_Lights(vec2 room) {
    vec3 sum = vec3(0.0);
    for (int i = 0; i < 8; ++i) {
        if (i >= u_lightCount) break;
        vec2 at = vec2(u_lightPosRange[i * 3], u_lightPosRange[i * 3 + 1]);
        float range = max(u_lightPosRange[i * 3 + 2], 1.0);
        float reach = clamp(1.0 - distance(room, at) / range, 0.0, 1.0);
        sum += vec3(u_lightColor[i * 3], u_lightColor[i * 3 + 1], u_lightColor[i * 3 + 2]) * reach * reach;
    }
    return sum;
}

void main() {
    vec2 room = u_camPos + v_texcoord * u_camSize;
    float block = max(u_pixelScale, 1.0);
    if (u_pixelMode != 0) room = (floor(room / block) + 0.5) * block;
    float size = max(u_tileSize, 1.0);
    vec2 cells = max(floor(u_mapSize / size), vec2(1.0));
    vec2 cell = floor(room / size);
    float tile = vn_TileAt(cell, cells);
    if (tile < 0.5) {
        o_colour = vec4(0.0);
        return;
    }
    vec2 inCell = fract(room / size);
    float open = 0.0;
    if (inCell.y < 0.2 && vn_TileAt(cell + vec2(0.0, -1.0), cells) < 0.5) open = 1.0;
    if (inCell.x < 0.15 && vn_TileAt(cell + vec2(-1.0, 0.0), cells) < 0.5) open = max(open, 0.6);
    if (inCell.x > 0.85 && vn_TileAt(cell + vec2(1.0, 0.0), cells) < 0.5) open = max(open, 0.6);
    float grain = vn_Hash(floor(room / 4.0));
    vec3 colour = mix(ROCK_DARK, ROCK_LIGHT, 0.25 + 0.35 * grain + 0.4 * open);
    if (tile > 2.5) {
        float vein = step(0.55, vn_Hash(floor(room / 3.0) + tile));
        float shimmer = 0.75 + 0.25 * sin(iTime * 2.0 + dot(cell, vec2(0.7, 1.3)));
        vec3 ore = tile > 3.5 && tile < 4.5 ? PAL_AQUA.rgb : ORE_GLOW;
        colour = mix(colour, ore * shimmer, vein * 0.8);
    }
    o_colour = vec4(colour * (0.45 + vn_Lights(room)), 1.0) * v_colour;
}
