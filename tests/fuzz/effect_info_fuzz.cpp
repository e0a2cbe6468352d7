// Fuzz target for the filler of effect infos from JSON text (the FEDS
// entries' texts and the "<type>_info" globals): the input is the text. What
// is filled is read whole, and the default info of the text as a type name
// is made.
#include <cstddef>
#include <cstdint>
#include <string>

#include "runner/core/load_budget.h"
#include "runner/room/effect_info.h"
#include "tests/fuzz/fuzz_chunk_walk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz_Quiet();
    const std::string text(reinterpret_cast<const char*>(data), size);
    EffectInfo info;
    std::string error;
    LoadBudget budget(2 * uint64_t(size) + 4096);
    volatile size_t sink = 0;
    if (EffectInfo_FillFromJson(&info, text.c_str(), &budget, &error)) {
        for (const EffectParameterInfo& p : info.parameters) {
            sink = sink + p.name.size() + size_t(p.ValueCount()) + p.defaults.ints.size() + p.defaults.bools.size() +
                   p.defaults.texts.size() + p.min.floats.size() + p.max.floats.size() + size_t(p.repeat);
        }
    }
    EffectInfo_MakeDefault(&info, text.c_str());
    sink = sink + info.target.size();
    return 0;
}
