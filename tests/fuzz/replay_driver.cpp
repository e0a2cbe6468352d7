// Runs a fuzz target without libFuzzer: every file of the corpus folder given
// on the command line, then deterministic mutations of each (bit flips,
// truncations, byte runs), so CI exercises the reader's error paths on every
// build. The mutations share one budget per target, so a corpus grown by long
// fuzz runs still replays in seconds.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<std::vector<uint8_t>> LoadCorpus(const char* folder) {
    std::vector<std::vector<uint8_t>> inputs;
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) return inputs;
    // In name order, so that every run draws the same mutations.
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.is_regular_file()) paths.push_back(entry.path());
    }
    std::sort(paths.begin(), paths.end());
    for (const auto& path : paths) {
        std::ifstream in(path, std::ios::binary);
        inputs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return inputs;
}

// The time one input may take, as the fuzz runs allow (-timeout=10): a reader
// whose cost grows faster than its input is a finding here too.
constexpr unsigned kInputSeconds = 10;

void OnTimeout(int) {
    static const char kMessage[] = "replay: one input ran past the per-input time limit\n";
    (void)!write(2, kMessage, sizeof kMessage - 1);
    _exit(70);
}

}  // namespace

// A target that starts the runner stops the per-input clock for the start
// and starts it again after: the start is the run's fixed cost, served by
// hundreds of inputs, and under a loaded machine alone could pass the limit.
extern "C" void FuzzReplay_StopInputClock() { alarm(0); }
extern "C" void FuzzReplay_RestartInputClock() { alarm(kInputSeconds); }

namespace {

void Run(const std::vector<uint8_t>& input) {
    // A heap copy of exactly the input's size, so that ASan sees over-reads.
    std::vector<uint8_t> copy(input);
    alarm(kInputSeconds);
    LLVMFuzzerTestOneInput(copy.empty() ? nullptr : copy.data(), copy.size());
    alarm(0);
}

}  // namespace

// The fuzz runs' memory limits (-rss_limit_mb=2048 -malloc_limit_mb=2048) for
// the replay under AddressSanitizer; ASAN_OPTIONS still overrides them.
extern "C" const char* __asan_default_options() {
    return "hard_rss_limit_mb=2048:max_allocation_size_mb=2048:allocator_may_return_null=0";
}

int main(int argc, char** argv) {
    signal(SIGALRM, OnTimeout);
    std::vector<std::vector<uint8_t>> corpus;
    if (argc > 1) corpus = LoadCorpus(argv[1]);
    corpus.push_back({});
    std::mt19937 rng(12345);
    // A target whose every input costs much (one that runs the runner) names
    // a smaller budget as the second argument.
    const size_t kMutationBudget = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 5000;
    constexpr size_t kLargeSeedBytes = 64 * 1024;
    const size_t perSeed = std::clamp<size_t>(kMutationBudget / corpus.size(), 4, 400);
    size_t runs = 0;
    for (const auto& seed : corpus) {
        Run(seed);
        ++runs;
        // A large kept input (the regression of a reader that blew up on it)
        // costs as much as thousands of small ones: a few mutations suffice.
        const size_t mutations = seed.size() > kLargeSeedBytes ? 4 : perSeed;
        for (size_t i = 0; i < mutations; ++i) {
            std::vector<uint8_t> m = seed;
            switch (rng() % 5) {
                case 0:
                    if (!m.empty()) m[rng() % m.size()] ^= uint8_t(1u << (rng() % 8));
                    break;
                case 1:
                    if (!m.empty()) m.resize(rng() % m.size());
                    break;
                case 2:
                    m.insert(m.begin() + (m.empty() ? 0 : rng() % m.size()), rng() % 16,
                             uint8_t(rng() % 2 ? 0xFF : rng()));
                    break;
                case 3:
                    if (!m.empty()) m[rng() % m.size()] = uint8_t(rng());
                    break;
                default:
                    for (int k = 0; k < 8; ++k) m.push_back(uint8_t(rng()));
                    break;
            }
            Run(m);
            ++runs;
        }
    }
    std::printf("replayed %zu inputs\n", runs);
    return 0;
}
