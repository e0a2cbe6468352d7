// The GIF writer's colour quantiser. The network holds each neuron's
// channels as blue, green, red doubles while it learns; the learning rate
// (alpha) and the neighbourhood radius decay over 100 cycles of the sampled
// pixels, and the three reserved neurons (black, white, background) never
// move. The trained network is rounded to integers, sorted by green and
// indexed by green value, which the per-pixel search starts from.
#include "runner/room/gif_quantiser.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kNetSize = 256;
constexpr int kSpecials = 3;      // black, white, background
constexpr int kSampleFactor = 30;
constexpr int kCycles = 100;
constexpr int kPrimes[4] = {499, 491, 487, 503};
constexpr int kInitAlpha = 1024;
constexpr int kRadiusBiasShift = 6;
constexpr int kInitRadius = 32 << kRadiusBiasShift;
constexpr int kRadiusDecrease = 30;
constexpr int kAlphaDecrease = kSampleFactor + (kSampleFactor - 1) / 3;  // 39
constexpr double kBeta = 1.0 / 1024.0;
constexpr double kBetaGamma = 1.0;  // beta x gamma (1024)

struct Channels {
    double b, g, r;
};

class Network {
public:
    explicit Network(const Channels& background) {
        neurons_[0] = {0, 0, 0};
        neurons_[1] = {255, 255, 255};
        neurons_[2] = background;
        for (int i = kSpecials; i < kNetSize; ++i) {
            const double grey = double(i - kSpecials) * 255.0 / double(kNetSize - kSpecials);
            neurons_[i] = {grey, grey, grey};
        }
        for (int i = 0; i < kNetSize; ++i) {
            bias_[i] = 0;
            freq_[i] = 1.0 / kNetSize;
        }
    }

    void Learn(const std::vector<Channels>& samples) {
        const int64_t count = int64_t(samples.size());
        const int64_t samplePixels = count / kSampleFactor;
        // A frame under 3000 pixels would give cycles of 0 samples: the
        // schedule then decays after every sample.
        int64_t delta = samplePixels / kCycles;
        if (delta == 0) delta = 1;
        int alpha = kInitAlpha;
        int radius = kInitRadius;
        int rad = RadiusOf(radius);
        int step = kPrimes[3];
        for (int prime : {kPrimes[0], kPrimes[1], kPrimes[2]}) {
            if (count % prime != 0) {
                step = prime;
                break;
            }
        }
        int64_t position = 0;
        for (int64_t i = 0; i < samplePixels;) {
            const Channels& sample = samples[size_t(position)];
            int winner = Reserved(sample);
            if (winner < 0) winner = Contest(sample);
            if (winner >= kSpecials) {
                MoveSingle(alpha, winner, sample);
                if (rad > 0) MoveNeighbours(alpha, rad, winner, sample);
            }
            position += step;
            while (position >= count) position -= count;
            ++i;
            if (i % delta == 0) {
                alpha -= alpha / kAlphaDecrease;
                radius -= radius / kRadiusDecrease;
                rad = RadiusOf(radius);
            }
        }
    }

    // Rounds, sorts by green, indexes and fills the table.
    void Finish(GifQuantised* table) {
        for (int i = 0; i < kNetSize; ++i) {
            ints_[i][0] = Round(neurons_[i].b);
            ints_[i][1] = Round(neurons_[i].g);
            ints_[i][2] = Round(neurons_[i].r);
            ints_[i][3] = i;
        }
        BuildIndex();
        for (int i = 0; i < kNetSize; ++i) {
            table->colours[i][0] = uint8_t(ints_[i][2]);
            table->colours[i][1] = uint8_t(ints_[i][1]);
            table->colours[i][2] = uint8_t(ints_[i][0]);
        }
    }

    // The sorted position nearest to the colour, searched outwards from the
    // index entry of its green value while green alone is closer than the
    // best so far.
    int Search(int b, int g, int r) const {
        int best = 1000;
        int found = -1;
        int up = index_[g];
        int down = up - 1;
        while (up < kNetSize || down >= 0) {
            if (up < kNetSize) {
                if (Consider(up, ints_[up][1] - g, b, r, &best, &found)) {
                    ++up;
                } else {
                    up = kNetSize;
                }
            }
            if (down >= 0) {
                if (Consider(down, g - ints_[down][1], b, r, &best, &found)) {
                    --down;
                } else {
                    down = -1;
                }
            }
        }
        return found < 0 ? 0 : found;
    }

private:
    // One position of the search, its green distance taken towards the
    // direction walked: false (and nothing taken) once green alone is no
    // closer than the best; otherwise it becomes the best when nearer.
    bool Consider(int at, int greenDistance, int b, int r, int* best, int* found) const {
        if (greenDistance >= *best) return false;
        const int* p = ints_[at];
        int distance = std::abs(greenDistance) + std::abs(p[0] - b);
        if (distance < *best) {
            distance += std::abs(p[2] - r);
            if (distance < *best) {
                *best = distance;
                *found = at;
            }
        }
        return true;
    }

    static int RadiusOf(int radius) {
        const int rad = radius >> kRadiusBiasShift;
        return rad <= 1 ? 0 : rad;
    }

    static int Round(double channel) {
        const int value = int(channel + 0.5);
        return value < 0 ? 0 : value > 255 ? 255 : value;
    }

    // A reserved neuron the sample equals exactly, or -1.
    int Reserved(const Channels& s) const {
        for (int i = 0; i < kSpecials; ++i) {
            const Channels& n = neurons_[i];
            if (n.b == s.b && n.g == s.g && n.r == s.r) return i;
        }
        return -1;
    }

    // The biased contest over the free neurons: the closest one gains
    // frequency, every one's bias follows its frequency, and the winner is
    // the one nearest once the bias is taken off.
    int Contest(const Channels& s) {
        double bestDistance = 1e300;
        double bestBiased = 1e300;
        int bestPosition = kSpecials;
        int bestBiasedPosition = kSpecials;
        for (int i = kSpecials; i < kNetSize; ++i) {
            const Channels& n = neurons_[i];
            const double distance = std::fabs(n.b - s.b) + std::fabs(n.g - s.g) + std::fabs(n.r - s.r);
            if (distance < bestDistance) {
                bestDistance = distance;
                bestPosition = i;
            }
            const double biased = distance - bias_[i];
            if (biased < bestBiased) {
                bestBiased = biased;
                bestBiasedPosition = i;
            }
            const double frequency = freq_[i];
            freq_[i] -= frequency * kBeta;
            bias_[i] += kBetaGamma * frequency;
        }
        freq_[bestPosition] += kBeta;
        bias_[bestPosition] -= kBetaGamma;
        return bestBiasedPosition;
    }

    static void Move(Channels& n, double factor, const Channels& s) {
        n.b -= (n.b - s.b) * factor;
        n.g -= (n.g - s.g) * factor;
        n.r -= (n.r - s.r) * factor;
    }

    void MoveSingle(int alpha, int winner, const Channels& s) {
        Move(neurons_[winner], double(alpha) / kInitAlpha, s);
    }

    // The neighbours within rad of the winner, less the further they are;
    // never below neuron 3.
    void MoveNeighbours(int alpha, int rad, int winner, const Channels& s) {
        const int low = winner - rad < kSpecials - 1 ? kSpecials - 1 : winner - rad;
        const int high = winner + rad > kNetSize ? kNetSize : winner + rad;
        const double radSquared = double(rad) * double(rad);
        int up = winner + 1;
        int down = winner - 1;
        int m = 0;
        while (up < high || down > low) {
            const double factor = double(alpha) / kInitAlpha * (radSquared - double(m) * double(m)) / radSquared;
            ++m;
            if (up < high) Move(neurons_[up++], factor, s);
            if (down > low) Move(neurons_[down--], factor, s);
        }
    }

    // Selection sort by green, whole neurons swapped; each green value
    // points to the middle of its run, values between runs to the start of
    // the next, values past the last run to the last neuron.
    void BuildIndex() {
        int previous = 0;
        int start = 0;
        for (int i = 0; i < kNetSize; ++i) {
            int smallest = i;
            int value = ints_[i][1];
            for (int j = i + 1; j < kNetSize; ++j) {
                if (ints_[j][1] < value) {
                    smallest = j;
                    value = ints_[j][1];
                }
            }
            if (smallest != i) {
                int swap[4];
                std::memcpy(swap, ints_[i], sizeof swap);
                std::memcpy(ints_[i], ints_[smallest], sizeof swap);
                std::memcpy(ints_[smallest], swap, sizeof swap);
            }
            if (value != previous) {
                index_[previous] = (start + i) >> 1;
                for (int j = previous + 1; j < value; ++j) index_[j] = i;
                previous = value;
                start = i;
            }
        }
        index_[previous] = (start + kNetSize - 1) >> 1;
        for (int j = previous + 1; j < 256; ++j) index_[j] = kNetSize - 1;
    }

    Channels neurons_[kNetSize];
    double bias_[kNetSize];
    double freq_[kNetSize];
    int ints_[kNetSize][4];  // blue, green, red, original position
    int index_[256] = {};
};

Channels ChannelsOf(uint32_t pixel) {
    uint8_t bytes[4];
    std::memcpy(bytes, &pixel, 4);
    return {double(bytes[2]), double(bytes[1]), double(bytes[0])};
}

}  // namespace

bool GifQuantiser_Run(const uint32_t* pixels, int64_t count, GifQuantised* table, uint8_t* indices) {
    if (count < GIF_QUANTISER_MIN_PIXELS) return false;
    std::vector<Channels> samples(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) samples[size_t(i)] = ChannelsOf(pixels[i]);
    auto network = std::make_unique<Network>(samples[0]);
    network->Learn(samples);
    network->Finish(table);
    for (int64_t i = 0; i < count; ++i) {
        const Channels& c = samples[size_t(i)];
        indices[i] = uint8_t(network->Search(int(c.b), int(c.g), int(c.r)));
    }
    return true;
}
