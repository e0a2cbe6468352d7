// Shared by the transition programs. A kind's front sweeps over a per-pixel
// order (0: reached first, 1: last): the sweep is 0 everywhere at P = 0 and 1
// everywhere from P = 0.95 on, so the last drawn frame of the shortest blend
// (P = 1 - 1/60) already shows the new room. The peak is 0 at both ends and
// 1 at P = 0.5, symmetric, for effects that must vanish at the ends.
float vn_TrSweep(float p, float order, float width) {
    float q = clamp(p / 0.95, 0.0, 1.0);
    float w = max(width, 1e-3);
    return smoothstep(0.0, 1.0, clamp((q * (1.0 + w) - clamp(order, 0.0, 1.0)) / w, 0.0, 1.0));
}

float vn_TrPeak(float p) { return 1.0 - smoothstep(0.0, 0.45, abs(p - 0.5)); }

// 0 at t = 0 and t = 1, 1 at t = 0.5: the band of a front.
float vn_TrBand(float t) { return 4.0 * t * (1.0 - t); }

// Position along a direction of the angle (radians), 0..1 over the picture.
float vn_TrAlong(vec2 uv, float angle) {
    vec2 dir = vec2(cos(angle), sin(angle));
    vec2 c = uv - 0.5;
    return clamp(dot(c, dir) / max(0.5 * (abs(dir.x) + abs(dir.y)), 1e-4) * 0.5 + 0.5, 0.0, 1.0);
}
