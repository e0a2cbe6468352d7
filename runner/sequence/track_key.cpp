// The track key classes: construction, the curve reference and its marking.
#include "runner/sequence/track_key.h"

#include "runner/core/gc.h"
#include "runner/sequence/anim_curve.h"
#include "runner/sequence/sequence.h"
#include "runner/sequence/sequence_manager.h"
#include "runner/vm/script_object.h"

// A derived key sets up its struct twice: this base struct first, then its own from the
// CTrackKeyOf constructor. A virtual call to InitStruct here would still run the base version,
// which is why each constructor calls the setup itself.
CTrackKeyBase::CTrackKeyBase() {
    objectKind = OBJECT_KIND_TRACK_KEY;
    SequenceStruct_Setup(this, SequenceStruct::KeyBase);
}

void CTrackKeyBase::InitStruct() { SequenceStruct_Setup(this, SequenceStruct::KeyBase); }

CAnimCurve* CurveReference::GetCurve() const {
    // A set flag with a null pointer is no error; it falls through to the table.
    if (usesEmbeddedCurve != 0 && embeddedCurve != nullptr) return embeddedCurve;
    return AnimCurveManager::GetCurve(curveIndex);
}

template <SequenceStruct Struct, int32_t TypeCode>
bool CCurveTrackKeyOf<Struct, TypeCode>::Mark(uint32_t* liveBits, int32_t bitCount) {
    if (!CSequenceBaseClass::Mark(liveBits, bitCount)) return false;
    // Both curves are marked whichever is in use, because GetCurve can switch between them when
    // usesEmbeddedCurve changes.
    if (CAnimCurve* tabled = AnimCurveManager::GetCurve(curveIndex)) GC_MarkObject(tabled, false, this);
    if (embeddedCurve != nullptr) GC_MarkObject(embeddedCurve, false, this);
    return true;
}

template <SequenceStruct Struct, int32_t TypeCode>
void CCurveTrackKeyOf<Struct, TypeCode>::SetEmbeddedCurve(CAnimCurve* curve) {
    // usesEmbeddedCurve is left alone, so GetCurve ignores the new curve while that flag is 0.
    embeddedCurve = curve;
    if (curve != nullptr) GC_WriteBarrier(this, curve);
}

template class CCurveTrackKeyOf<SequenceStruct::RealKey, 3>;
template class CCurveTrackKeyOf<SequenceStruct::ColourKey, 4>;
template class CCurveTrackKeyOf<SequenceStruct::AudioEffectKey, 19>;

CMomentEventKey::CMomentEventKey() { AddRealByName("event", -1, PROPERTY_ALL); }

bool CSequenceTrackKey::Mark(uint32_t* liveBits, int32_t bitCount) {
    if (!CTrackKeyBase::Mark(liveBits, bitCount)) return false;
    if (CSequence* nested = SequenceManager::GetSequence(sequence)) GC_MarkObject(nested, false, this);
    return true;
}
