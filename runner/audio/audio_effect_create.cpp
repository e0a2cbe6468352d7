// The factory of DSP effects by type code.
#include "runner/audio/delay_effects.h"
#include "runner/audio/dynamics_effects.h"
#include "runner/audio/filter_effects.h"

// Types 0, 2 and 10 are built from the values alone; the other nine also take the output format.
// The base constructor draws the effect's id, so an unknown code, which builds nothing, uses up no
// id. GainEffect reads values[0] and values[1], so type 2 needs at least two entries.
std::shared_ptr<AudioEffect> AudioEffect_Create(int32_t type, const double* values, const OutputFormat* format) {
    switch (type) {
        case 0: return std::make_shared<BitcrusherEffect>(values);
        case 1: return std::make_shared<DelayEffect>(values, format);
        case 2: return std::make_shared<GainEffect>(values);
        case 3: return std::make_shared<HPF2Effect>(values, format);
        case 4: return std::make_shared<LPF2Effect>(values, format);
        case 5: return std::make_shared<Reverb1Effect>(values, format);
        case 6: return std::make_shared<TremoloEffect>(values, format);
        case 7: return std::make_shared<PeakEQEffect>(values, format);
        case 8: return std::make_shared<HiShelfEffect>(values, format);
        case 9: return std::make_shared<LoShelfEffect>(values, format);
        case 10: return std::make_shared<EQEffect>(values);
        case 11: return std::make_shared<CompressorEffect>(values, format);
        default: return nullptr;
    }
}
