#version 330 core
// The text library's vertex stage. Each glyph is a quad of six vertices
// whose position is (x, y, packed index), the packed index being the glyph's
// index on its page times 1000 plus its line on the page; the normal holds
// (0, in-line sprite data, effect bits); the second colour input is the
// vector from the corner to the quad's centre. Effects, the curve, the
// typewriter and the colour mixes act here, per glyph; the pixel stage only
// draws the glyph's texture in the colour worked out here.
layout(location = 0) in vec3 in_Position;
layout(location = 1) in vec4 in_Colour;
layout(location = 2) in vec3 in_Normal;
layout(location = 3) in vec2 in_TextureCoord;
layout(location = 11) in vec2 in_Colour2;
uniform mat4 vn_Matrices[5];
uniform float u_fTime;
uniform float u_fBlinkState;
uniform vec4 u_vGradient;
uniform vec2 u_vSkew;
uniform vec4 u_vFlash;
uniform vec2 u_vRegionActive;
uniform vec4 u_vRegionColour;
uniform float u_aDataFields[21];
uniform float u_aBezier[6];
uniform int u_iTypewriterUseLines;
uniform int u_iTypewriterMethod;
uniform int u_iTypewriterCharMax;
uniform float u_fTypewriterWindowArray[6];
uniform float u_fTypewriterSmoothness;
uniform vec2 u_vTypewriterStartPos;
uniform vec2 u_vTypewriterStartScale;
uniform float u_fTypewriterStartRotation;
uniform float u_fTypewriterAlphaDuration;
out vec4 v_colour;
out vec2 v_texcoord;

// The effect bits, bit 0 being an animated in-line sprite. Their amounts
// are the entries of u_aDataFields, time counting 60 Hz frames: wave (0
// height in pixels, 1 hundredths of a radian from glyph to glyph, 2 radians
// a frame), shake (3 pixels, 4 moves a frame), rainbow (5 share of the
// hue, 6 turns a frame), wobble (7 four times the swing in degrees, 8
// radians a frame), pulse (9 four times the growth, 10 radians a frame),
// wheel (11 twice the swing in radians, 12 radians from glyph to glyph, 13
// radians a frame), cycle (14 hues a second, 15 saturation and 16 value
// out of 255), jitter (17 and 18 the least and greatest scale, 19 changes a
// frame), slant (20 shear of the glyph's top to the right).
const int SPRITE = 1;
const int WAVE = 2;
const int SHAKE = 4;
const int RAINBOW = 8;
const int WOBBLE = 16;
const int PULSE = 32;
const int WHEEL = 64;
const int CYCLE = 128;
const int JITTER = 256;
const int BLINK = 512;
const int SLANT = 1024;

// Typewriter methods from this one on type out instead of in.
const int TYPE_OUT = 15;

float vn_Hash(float n) {
    return fract(sin(n * 12.9898 + 78.233) * 43758.5453);
}

vec3 vn_Hue(float hue) {
    vec3 k = abs(fract(vec3(hue) + vec3(0.0, 2.0 / 3.0, 1.0 / 3.0)) * 6.0 - 3.0) - 1.0;
    return clamp(k, 0.0, 1.0);
}

vec3 vn_Hsv(float hue, float saturation, float value) {
    return value * mix(vec3(1.0), vn_Hue(hue), saturation);
}

vec2 vn_Rotate(vec2 v, float radians) {
    float c = cos(radians), s = sin(radians);
    return vec2(c * v.x - s * v.y, s * v.x + c * v.y);
}

// The cubic curve from (0, 0) through the three points of u_aBezier.
vec2 vn_Curve(float t) {
    vec2 p1 = vec2(u_aBezier[0], u_aBezier[1]);
    vec2 p2 = vec2(u_aBezier[2], u_aBezier[3]);
    vec2 p3 = vec2(u_aBezier[4], u_aBezier[5]);
    float s = 1.0 - t;
    return 3.0 * s * s * t * p1 + 3.0 * s * t * t * p2 + t * t * t * p3;
}

vec2 vn_CurveTangent(float t) {
    vec2 p1 = vec2(u_aBezier[0], u_aBezier[1]);
    vec2 p2 = vec2(u_aBezier[2], u_aBezier[3]);
    vec2 p3 = vec2(u_aBezier[4], u_aBezier[5]);
    float s = 1.0 - t;
    return 3.0 * s * s * p1 + 6.0 * s * t * (p2 - p1) + 3.0 * t * t * (p3 - p2);
}

bool vn_CurveOn() {
    float sum = 0.0;
    for (int i = 0; i < 6; ++i) sum += abs(u_aBezier[i]);
    return sum > 0.0;
}

// How far one window has revealed the glyph at position p, 0 to 1: nothing
// until the head passes it, then a fade over the smoothness that the tail,
// trailing the head, finishes once it has caught up.
float vn_WindowReveal(float head, float tail, float p) {
    if (p >= head) return 0.0;
    if (u_fTypewriterSmoothness <= 0.0) return 1.0;
    return clamp((tail + u_fTypewriterSmoothness - p) / u_fTypewriterSmoothness, 0.0, 1.0);
}

// The easing curves of the typewriter's methods above 1.
float vn_Ease(int method, float t) {
    if (method == 2) return 1.0 - (1.0 - t) * (1.0 - t);
    if (method == 3) return 1.0 - pow(1.0 - t, 3.0);
    if (method == 4) {
        float u = t - 1.0;
        return 1.0 + 2.70158 * u * u * u + 1.70158 * u * u;
    }
    return t;
}

void main() {
    int packedIndex = int(in_Position.z + 0.5);
    int glyph = packedIndex / 1000;
    int line = packedIndex - glyph * 1000;
    float index = float(glyph);
    int effects = int(in_Normal.z + 0.5);
    float t = u_fTime;

    vec4 colour = in_Colour;
    // Where the quad's centre sits, the corner's offset from it, and how
    // the corner is turned and scaled about the centre.
    vec2 centre;
    vec2 corner = -in_Colour2;
    float turn = 0.0;
    vec2 scale = vec2(1.0);
    if (vn_CurveOn()) {
        // x carries the curve parameter and y the quad's centre y.
        float along = clamp(in_Position.x, 0.0, 1.0);
        vec2 tangent = vn_CurveTangent(along);
        if (dot(tangent, tangent) < 1e-12) tangent = vec2(1.0, 0.0);
        tangent = normalize(tangent);
        centre = vn_Curve(along) + vec2(-tangent.y, tangent.x) * in_Position.y;
        turn = atan(tangent.y, tangent.x);
    } else {
        centre = in_Position.xy + in_Colour2;
    }

    if ((effects & SPRITE) != 0) {
        // Frame index, frame count and speed of an animated in-line
        // sprite: of its frame quads, the one of the current frame shows.
        float data = in_Normal.y;
        float steps = floor(data / 16384.0);
        float rest = data - steps * 16384.0;
        float count = max(floor(rest / 128.0), 1.0);
        float frame = rest - floor(rest / 128.0) * 128.0;
        float shown = mod(floor(t * steps / 256.0), count);
        if (abs(mod(frame, count) - shown) > 0.5) colour.a = 0.0;
    }
    if ((effects & WAVE) != 0) {
        centre.y += u_aDataFields[0] * sin(u_aDataFields[2] * t + index * u_aDataFields[1] * 0.01);
    }
    if ((effects & SHAKE) != 0) {
        float tick = floor(t * u_aDataFields[4]);
        centre += u_aDataFields[3] * (vec2(vn_Hash(index + tick), vn_Hash(index - tick - 17.0)) * 2.0 - 1.0);
    }
    if ((effects & WOBBLE) != 0) {
        turn += radians(0.25 * u_aDataFields[7]) * sin(u_aDataFields[8] * t + index);
    }
    if ((effects & PULSE) != 0) {
        scale *= 1.0 + 0.25 * u_aDataFields[9] * sin(u_aDataFields[10] * t + index);
    }
    if ((effects & WHEEL) != 0) {
        turn += 0.5 * u_aDataFields[11] * sin(u_aDataFields[13] * t + u_aDataFields[12] * index);
    }
    if ((effects & JITTER) != 0) {
        float tick = floor(t * u_aDataFields[19]);
        scale *= mix(u_aDataFields[17], u_aDataFields[18], vn_Hash(index * 3.0 + tick));
    }
    if ((effects & SLANT) != 0) {
        corner.x -= u_aDataFields[20] * corner.y;
    }
    if ((effects & RAINBOW) != 0) {
        colour.rgb = mix(colour.rgb, vn_Hue(fract(u_aDataFields[6] * t + index * 0.05)), u_aDataFields[5]);
    }
    if ((effects & CYCLE) != 0) {
        // The colour input holds the cycle's hues, one a byte from the low
        // byte (red) up, 0 past the last one given: walk from each to the
        // next and from the last back to the first.
        float hues[4] = float[4](in_Colour.r, in_Colour.g, in_Colour.b, in_Colour.a);
        int count = 1;
        for (int k = 1; k < 4; ++k) {
            if (hues[k] > 0.0) count = k + 1;
        }
        float walk = mod(u_aDataFields[14] * t / 60.0 + index * 0.1, float(count));
        int from = clamp(int(walk), 0, count - 1);
        float hue = mix(hues[from], hues[(from + 1) % count], fract(walk));
        colour = vec4(vn_Hsv(hue, u_aDataFields[15] / 255.0, u_aDataFields[16] / 255.0), 1.0);
    }
    if ((effects & BLINK) != 0 && u_fBlinkState == 0.0) colour.a = 0.0;

    // Gradient toward the bottom edge, the highlighted region, the flash.
    if (in_Colour2.y < 0.0) colour.rgb = mix(colour.rgb, u_vGradient.rgb, u_vGradient.a);
    if (index >= u_vRegionActive.x && index <= u_vRegionActive.y) {
        colour.rgb = mix(colour.rgb, u_vRegionColour.rgb, u_vRegionColour.a);
    }
    colour.rgb = mix(colour.rgb, u_vFlash.rgb, u_vFlash.a);

    if (u_iTypewriterMethod != 0) {
        bool typeOut = u_iTypewriterMethod >= TYPE_OUT;
        int method = typeOut ? u_iTypewriterMethod - TYPE_OUT : u_iTypewriterMethod;
        float position = u_iTypewriterUseLines != 0 ? float(line) : index;
        if (u_iTypewriterCharMax > 0) position = float(u_iTypewriterCharMax) - 1.0 - position;
        float reveal = 0.0;
        for (int w = 0; w < 6; w += 2) {
            reveal = max(reveal, vn_WindowReveal(u_fTypewriterWindowArray[w], u_fTypewriterWindowArray[w + 1], position));
        }
        if (typeOut) reveal = 1.0 - reveal;
        if (method <= 1) {
            colour.a *= reveal;
        } else {
            float eased = vn_Ease(method, reveal);
            centre += u_vTypewriterStartPos * (1.0 - eased);
            scale *= mix(u_vTypewriterStartScale, vec2(1.0), eased);
            turn += radians(u_fTypewriterStartRotation) * (1.0 - eased);
            colour.a *= clamp(reveal / max(u_fTypewriterAlphaDuration, 1e-3), 0.0, 1.0);
        }
    }

    corner = vn_Rotate(corner * scale, turn);
    corner.x += u_vSkew.x * corner.y;
    corner.y += u_vSkew.y * corner.x;
    gl_Position = vn_Matrices[4] * vec4(centre + corner, 0.0, 1.0);
    v_colour = colour;
    v_texcoord = in_TextureCoord;
}
