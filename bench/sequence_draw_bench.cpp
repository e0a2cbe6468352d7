// Sequence drawing on the null device: 100 sequence elements of 10 graphic
// tracks each (a four-frame 16 x 16 sprite, each track at its own place
// through a position sub-track), drawn each frame through
// Layer_DrawSequence after the step's sequence update; at the end of each
// frame the batch is flushed and ended and the device's record (which keeps
// no vertices here) dropped: frames per second, with `elements` and
// `sprites` drawn per second as counters, and `ring_buffers` the batch's
// vertex buffers after the run (each track's node matrix ends a batch, and
// a sprite batch claims room for a whole batch of quads).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/gfx_rig.h"
#include "bench/sequence_bench_room.h"
#include "runner/gfx/texture_table.h"
#include "runner/sequence/sequence_draw.h"
#include "runner/sequence/track_evaluation.h"
#include "runner/sprite/sprite.h"

namespace {

constexpr int32_t kElements = 100;
constexpr int32_t kTracks = 10;
constexpr float kLength = 600;

// A four-frame sprite of 16 x 16 frames on one white page.
int32_t FourFrameSprite() {
    const std::vector<uint8_t> pixels(64 * 16 * 4, 255);
    const int32_t page = GR_Texture_Create(64, 16, pixels.data(), pixels.size(), TEXFMT_RGBA8, 0);
    const int32_t index = Sprite_NewSlot();
    CSprite* sprite = Sprite_Get(index);
    sprite->frameCount = 4;
    sprite->width = sprite->height = 16;
    sprite->cullRadius = 16;
    sprite->playbackSpeed = 1;
    sprite->playbackSpeedType = SEQUENCE_SPEED_PER_FRAME;
    for (int16_t f = 0; f < 4; ++f) {
        sprite->frames.push_back(TexturePage_New({int16_t(f * 16), 0, 16, 16, 0, 0, 16, 16, 16, 16, int16_t(page)}));
    }
    return index;
}

// The graphic keys of the room's sequence: each run gives them its sprite.
std::vector<CGraphicTrackKey*> g_keys;

CSequenceBaseTrack* PlacedGraphic(float x, float y) {
    auto* track = new CSequenceGraphicTrack();
    auto* key = new CGraphicTrackKey();
    key->channel = 0;
    g_keys.push_back(key);
    auto channels = std::make_unique<KeyChannelMap>(1);
    channels->Insert(0, key);
    track->Store()->AddKeyframe(0, kLength, false, false, channels);
    auto* position = new CSequenceRealTrack();
    position->subType = PARAM_POSITION;
    auto values = std::make_unique<KeyChannelMap>(1);
    for (int32_t c = 0; c < 2; ++c) {
        auto* value = new CRealTrackKey();
        value->channel = c;
        value->value = c == 0 ? x : y;
        values->Insert(c, value);
    }
    position->Store()->AddKeyframe(0, 1, false, false, values);
    track->AddSubTrack(position, true);
    return track;
}

void Spread(LayerSequenceElement* element, int32_t i) {
    element->x = float((i % 10) * 24);
    element->y = float((i / 10) * 24);
}

CRoom* Room() {
    static CRoom* room = [] {
        SequenceBench_Init();
        CSequence* sequence = SequenceBench_LoopingSequence(kLength);
        for (int32_t t = 0; t < kTracks; ++t) sequence->AddTrack(PlacedGraphic(float(t * 2), float(t)), true);
        return SequenceBench_Room(sequence, kElements, Spread);
    }();
    return room;
}

void BM_SequenceDrawNull(benchmark::State& state) {
    BatchRig rig;
    NullGfxOptions options;
    options.recordVertices = false;
    if (!rig.Open(false, options)) {
        state.SkipWithError("no null device");
        return;
    }
    Sprite_SetCulling(false);
    CRoom* room = Room();
    const int32_t sprite = FourFrameSprite();
    for (CGraphicTrackKey* key : g_keys) key->spriteIndex = sprite;
    const GR_CullRect cull{0, 0, 256, 256};
    std::vector<LayerSequenceElement*> elements;
    for (int32_t id : room->sequenceElementIds) {
        elements.push_back(static_cast<LayerSequenceElement*>(room->FindElementById(id)));
    }
    auto frame = [&] {
        SequenceManager::UpdateRoom(room);
        for (LayerSequenceElement* element : elements) Layer_DrawSequence(cull, element->layer, element);
        GR_FlushVerts();
        GR_EndFrameBatch();
        rig.EndFrame();
    };
    // The batch's ring buffers are made by the first frames.
    for (int32_t i = 0; i < 3; ++i) frame();
    for (auto _ : state) frame();
    const double frames = double(state.iterations());
    state.counters["elements"] = benchmark::Counter(frames * kElements, benchmark::Counter::kIsRate);
    state.counters["sprites"] = benchmark::Counter(frames * kElements * kTracks, benchmark::Counter::kIsRate);
    state.counters["ring_buffers"] = GR_GetBatchStats().ringBufferCount;
    Sprite_SetCulling(true);
    Sprite_FreeAll();
    TexturePage_FreeAll();
    GR_Texture_FreeAll();
    rig.Close();
}
BENCHMARK(BM_SequenceDrawNull);

}  // namespace
