// The seam of a sound that loops: the step from its last sample to its
// first against the largest step inside it, and how far apart the loudness
// of its first and last 50 ms lies.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "tools/databuild/databuild_synth.h"

struct SoundSeam {
    double step = 0.0, largestInside = 0.0, loudnessGapDb = 0.0;
};

// Samples interleaved in channels at the synthesiser's rate.
template <typename Sample>
SoundSeam SeamOf(const std::vector<Sample>& samples, size_t channels) {
    SoundSeam seam;
    const size_t frames = samples.size() / channels;
    for (size_t c = 0; c < channels; ++c) {
        const auto at = [&](size_t f) { return double(samples[f * channels + c]); };
        seam.step = std::max(seam.step, std::fabs(at(0) - at(frames - 1)));
        for (size_t f = 1; f < frames; ++f) seam.largestInside = std::max(seam.largestInside, std::fabs(at(f) - at(f - 1)));
    }
    const size_t window = size_t(databuild::kSynthRate / 20) * channels;
    double first = 0.0, last = 0.0;
    for (size_t i = 0; i < window; ++i) {
        first += double(samples[i]) * double(samples[i]);
        last += double(samples[samples.size() - 1 - i]) * double(samples[samples.size() - 1 - i]);
    }
    seam.loudnessGapDb = std::fabs(10.0 * std::log10(first / last));
    return seam;
}
