// Source spatialisation: a source's position, velocity and cone seen from
// the listener become a gain for each output channel of the device and a
// doppler pitch ratio, once per device period.
#include <algorithm>
#include <cmath>

#include "runner/audio/device/al_context.h"
#include "runner/audio/device/al_device.h"
#include "runner/audio/device/al_source.h"

namespace {

float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// A vector of the world in the listener's frame: right, up, and backward.
void ToListenerSpace(const float* w, const float* right, const float* up, const float* at, float* out) {
    out[0] = Dot(w, right);
    out[1] = Dot(w, up);
    out[2] = -Dot(w, at);
}

float Power(float base, float exponent) { return float(std::pow(double(base), double(exponent))); }

// The distance attenuation of a model code; each model falls back to 1 where
// its formula has no meaning, the conditions tested in order.
float DistanceAttenuation(int32_t model, float dist, float ref, float max, float rolloff) {
    const float t = std::min(max, std::max(ref, dist));
    switch (model) {
        case AL_INVERSE_DISTANCE: {
            if (ref <= 0.0f) return 1.0f;
            const float denominator = ref + rolloff * (dist - ref);
            return denominator <= 0.0f ? 1.0f : ref / denominator;
        }
        case AL_INVERSE_DISTANCE_CLAMPED: {
            if (ref > max || ref <= 0.0f) return 1.0f;
            const float denominator = ref + rolloff * (t - ref);
            return denominator <= 0.0f ? 1.0f : ref / denominator;
        }
        case AL_LINEAR_DISTANCE:
            if (max == ref) return 1.0f;
            return 1.0f - rolloff * (std::min(dist, max) - ref) / (max - ref);
        case AL_LINEAR_DISTANCE_CLAMPED:
            if (ref > max || max == ref) return 1.0f;
            return 1.0f - rolloff * (t - ref) / (max - ref);
        case AL_EXPONENT_DISTANCE:
            if (dist <= 0.0f || ref <= 0.0f) return 1.0f;
            return Power(dist / ref, -rolloff);
        case AL_EXPONENT_DISTANCE_CLAMPED:
            if (ref > max || t <= 0.0f || ref <= 0.0f) return 1.0f;
            return Power(t / ref, -rolloff);
        case AL_INVERSE_DISTANCE_FADED_ZQ: {
            const float denominator = ref + rolloff * (t - ref);
            if (ref >= max || ref <= 0.0f || denominator <= 0.0f) return 1.0f;
            return Power((max - t) / (max - ref), t / max) * (ref / denominator);
        }
        case AL_EXPONENT_DISTANCE_FADED_ZQ:
            if (ref >= max || ref <= 0.0f) return 1.0f;
            return Power((max - t) / (max - ref), t / max) * Power(t / ref, -rolloff);
        default: return 1.0f;
    }
}

// The cone factor at theta degrees off the source's direction. Equal inner
// and outer angles make a hard edge: full gain up to the angle, the outer
// gain beyond it.
float ConeFactor(float theta, float inner, float outer, float outerGain) {
    if (inner == outer) return theta > outer ? outerGain : 1.0f;
    if (theta >= inner && theta <= outer) return 1.0f + (theta - inner) / (outer - inner) * (outerGain - 1.0f);
    if (theta > outer) return outerGain;
    return 1.0f;
}

// The doppler ratio from the source's and the listener's speeds toward each
// other along L; speeds at or past the speed of sound are held just below it.
float DopplerRatio(const ALsource& source, const ALCcontext_struct& context, const float* towardListener,
                   const float* sourceVelocity, const float* listenerVelocity) {
    const float factor = source.dopplerFactor * context.dopplerFactor;
    if (factor == 0.0f) return 1.0f;
    const float soundSpeed = context.speedOfSound * context.dopplerVelocity;
    const float limit = soundSpeed / factor;
    auto clampSpeed = [limit](float v) {
        if (v >= limit) return limit - 1.0f;
        if (v <= -limit) return 1.0f - limit;
        return v;
    };
    const float vss = clampSpeed(Dot(towardListener, sourceVelocity));
    const float vls = clampSpeed(Dot(towardListener, listenerVelocity));
    return (soundSpeed - factor * vls) / (soundSpeed - factor * vss);
}

}  // namespace

float Vec3_Normalise(float* v) {
    const double length = std::sqrt(double(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
    if (length > 0.0) {
        for (int i = 0; i < 3; ++i) v[i] = float(double(v[i]) / length);
    }
    return float(length);
}

void ALsource::CalcMixParams(const ALCcontext_struct* context, const ALCdevice_struct* device, float gain,
                             SourceMixParams* params) const {
    float p[3], sourceVelocity[3], dir[3], listenerVelocity[3] = {0.0f, 0.0f, 0.0f};
    if (relative) {
        std::copy_n(position, 3, p);
        std::copy_n(velocity, 3, sourceVelocity);
        std::copy_n(direction, 3, dir);
    } else {
        float at[3], up[3], right[3];
        std::copy_n(context->listenerAt, 3, at);
        std::copy_n(context->listenerUp, 3, up);
        Vec3_Normalise(at);
        Vec3_Normalise(up);
        right[0] = at[1] * up[2] - at[2] * up[1];
        right[1] = at[2] * up[0] - at[0] * up[2];
        right[2] = at[0] * up[1] - at[1] * up[0];
        Vec3_Normalise(right);
        const float delta[3] = {position[0] - context->listenerPosition[0], position[1] - context->listenerPosition[1],
                                position[2] - context->listenerPosition[2]};
        ToListenerSpace(delta, right, up, at, p);
        ToListenerSpace(velocity, right, up, at, sourceVelocity);
        ToListenerSpace(direction, right, up, at, dir);
        ToListenerSpace(context->listenerVelocity, right, up, at, listenerVelocity);
    }
    float towardListener[3] = {-p[0], -p[1], -p[2]};
    const float dist = Vec3_Normalise(towardListener);
    Vec3_Normalise(dir);

    const float a = DistanceAttenuation(distanceModel, dist, referenceDistance, maxDistance, rolloffFactor);
    const float theta = std::acos(Dot(towardListener, dir)) * 180.0f / 3.1415927f;
    const float c = ConeFactor(theta, coneInnerAngle, coneOuterAngle, coneOuterGain);
    const float g = std::max(minGain, a * gain * c) * context->listenerGain;

    *params = SourceMixParams{};
    const int32_t channels = std::clamp(device->channelCount, 0, kSpeakerCount);
    if (direct) {
        std::fill_n(params->gain, channels, g);
        params->pitchRatio = 1.0f;
        return;
    }
    params->pitchRatio = DopplerRatio(*this, *context, towardListener, sourceVelocity, listenerVelocity);

    // The height plays no part in the panning; closer than the reference
    // distance the sound spreads over every speaker.
    const float m = std::max(referenceDistance, dist);
    const float x = m > 0.0f ? p[0] / m : p[0];
    const float z = m > 0.0f ? p[2] / m : p[2];
    const int32_t k = PanAngleIndex(-z, x);
    const float s = float(std::sqrt(double(x * x + z * z)));
    const float spread = (1.0f - s) / std::sqrt(float(channels));
    for (int32_t j = 0; j < channels; ++j) {
        const int32_t speaker = device->channelMap[j];
        if (speaker == kSpeakerLowFrequency)
            params->gain[j] = g;
        else if (speaker >= 0 && speaker < kSpeakerCount)
            params->gain[j] = (s * device->panTable[k][speaker] + spread) * g;
    }

    // A position or velocity beyond the float range leaves no number to mix
    // with: such a source is silent, at its own pitch.
    for (float& channelGain : params->gain)
        if (!std::isfinite(channelGain)) channelGain = 0.0f;
    if (!std::isfinite(params->pitchRatio)) params->pitchRatio = 1.0f;
}
