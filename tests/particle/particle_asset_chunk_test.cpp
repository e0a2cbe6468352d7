// The PSEM and PSYS chunks written by the data builder and read back into
// the emitter-asset and asset tables (with a particle type per emitter),
// and chunks that are truncated or point outside the file, which fail the
// load naming the record and leave the tables untouched.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "runner/gamedata/game_data_file.h"
#include "runner/particle/particle_asset.h"
#include "runner/particle/particle_type.h"
#include "tools/databuild/databuild.h"

namespace {

using databuild::ParticleEmitterDescription;
using databuild::ParticleSystemDescription;

// Builds a small game's data in memory, reads its emitter and system chunks back through the
// runner's own readers and compares every table entry with what was described. Game supplies the
// description, FindChunk locates a chunk in the built bytes, and Load runs the readers, returning
// their error text or an empty string. The particle tables are global, so they are reset around
// each test, and the emitter chunk is read before the system chunk. The failure test patches a
// copy of good bytes with Put32, so it depends on the chunk layout, while the JSON test reaches
// the same readers from text.
class ParticleAssetChunks : public ::testing::Test {
protected:
    // The reset comes before as well as after, so a test can assert exact table counts whatever
    // ran earlier in the process.
    void SetUp() override { Particles_Init(); }
    void TearDown() override { Particles_Init(); }

    // Nearly every field gets a value of its own that differs from its neighbours, so a reader
    // that swaps two fields or reads at a wrong offset fails a comparison. Changing a value here
    // means changing the matching expectation in the round-trip test.
    static databuild::Description Game() {
        ParticleEmitterDescription spark;
        spark.name = "spark";
        spark.mode = 1;
        spark.number = 12.5f;
        spark.relative = true;
        spark.delayMin = 0.5f;
        spark.delayMax = 1.5f;
        spark.delayUnit = 0;
        spark.intervalMin = 2;
        spark.intervalMax = 4;
        spark.intervalUnit = 1;
        spark.distribution = 1;
        spark.regionShape = 2;
        spark.centreX = 100;
        spark.centreY = 50;
        spark.width = 40;
        spark.height = 10;
        spark.sprite = 3;
        spark.shape = 4;
        // The fraction is close to the next whole number, so truncating (2) and rounding (3) give
        // different results.
        spark.frame = 2.9f;
        spark.animate = false;
        spark.stretch = true;
        spark.randomFrame = true;
        spark.colours[0] = 0xFF0000FF;  // red, opaque
        spark.colours[1] = 0x8000FF00;  // green, alpha 128
        spark.colours[2] = 0x00FF0000;  // blue, transparent
        spark.additive = true;
        // A positive and a negative fraction together pin the conversion: truncation gives 5 and
        // -20, rounding would give 6 and -21, and flooring would give 5 and -21.
        spark.lifeMin = 5.7f;
        spark.lifeMax = -20.7f;
        spark.xscale = 2;
        spark.yscale = 3;
        spark.sizeXMin = 0.1f;
        spark.sizeXMax = 0.2f;
        spark.sizeYMin = 0.3f;
        spark.sizeYMax = 0.4f;
        spark.sizeXIncr = 0.01f;
        spark.sizeYIncr = 0.02f;
        spark.sizeXWiggle = 0.03f;
        spark.sizeYWiggle = 0.04f;
        spark.speedMin = 1;
        spark.speedMax = 2;
        spark.speedIncr = 0.5f;
        spark.speedWiggle = 0.25f;
        spark.gravAmount = 0.2f;
        spark.gravDir = 180;
        spark.dirMin = 10;
        spark.dirMax = 20;
        spark.dirIncr = 1;
        spark.dirWiggle = 2;
        spark.angMin = 30;
        spark.angMax = 40;
        spark.angIncr = 3;
        spark.angWiggle = 4;
        spark.angRelative = true;
        spark.deathType = 7;
        spark.deathNumber = 2;
        spark.stepType = 8;
        spark.stepNumber = 3;
        // An entry that is not present still takes its index: the builder writes offset 0 for it,
        // so the emitter after it stays number 2.
        ParticleEmitterDescription absent;
        absent.present = false;
        ParticleEmitterDescription unnamed;
        unnamed.enabled = false;
        ParticleSystemDescription fire;
        fire.name = "ps_fire";
        fire.xorigin = -5;
        fire.yorigin = 7;
        fire.drawOrder = 1;
        fire.globalSpace = true;
        // Index 1 names the absent emitter and 99 lies past the three entries. Both are
        // deliberate, to show that loading does not filter or reject such references.
        fire.emitters = {0, 2, 1, 99};
        ParticleSystemDescription none;
        none.present = false;
        // Left with its defaults, this system covers a record with no name and no emitters, which
        // must stay distinct from the absent entry before it.
        ParticleSystemDescription empty;
        databuild::Description d;
        d.particleEmitters = std::vector<ParticleEmitterDescription>{spark, absent, unnamed};
        d.particleSystems = std::vector<ParticleSystemDescription>{fire, none, empty};
        return d;
    }

    // The data offset and size of a chunk in a built file.
    static bool FindChunk(const std::vector<uint8_t>& bytes, const char (&tag)[5], uint32_t* offset, uint32_t* size) {
        // The walk and the chunk only look into the caller's bytes; the offset handed back is
        // relative to the start of the file, so it can be used on any copy with the same layout.
        GameDataFile file(bytes.data(), bytes.size());
        ChunkWalk walk(file);
        GameDataChunk chunk;
        while (walk.Next(&chunk)) {
            if (chunk.tag == ChunkTag(tag)) {
                *offset = uint32_t(chunk.data - bytes.data());
                *size = chunk.size;
                return true;
            }
        }
        // The outputs are left as they were when the tag is not found, so callers check the result
        // before using them.
        return false;
    }

    // Reads both chunks of the bytes in file order; the first error, or "".
    static std::string Load(const std::vector<uint8_t>& bytes, uint32_t psemSize = 0, uint32_t psysSize = 0) {
        // One file object serves both readers because it carries the error. A reader that returns
        // false must also have marked the file as failed, and the checks below hold it to that.
        GameDataFile file(bytes.data(), bytes.size());
        uint32_t at = 0, size = 0;
        EXPECT_TRUE(FindChunk(bytes, "PSEM", &at, &size));
        // A nonzero size argument replaces the chunk's real size for the reader only. The bytes
        // stay whole, which imitates a cut-off chunk without rebuilding the file.
        if (!ParticleEmitterAsset_ReadPSEM(bytes.data() + at, psemSize != 0 ? psemSize : size, file)) {
            EXPECT_TRUE(file.Failed());
            return file.Error();
        }
        // By now the emitter table is filled, so a failure in this second chunk still leaves the
        // emitters loaded.
        EXPECT_TRUE(FindChunk(bytes, "PSYS", &at, &size));
        if (!ParticleSystemAsset_ReadPSYS(bytes.data() + at, psysSize != 0 ? psysSize : size, file)) {
            EXPECT_TRUE(file.Failed());
            return file.Error();
        }
        EXPECT_FALSE(file.Failed());
        return "";
    }

    // Copying with memcpy keeps the read valid at any alignment. There is no bounds check, so the
    // offset must leave four bytes within the vector.
    static uint32_t Get32(const std::vector<uint8_t>& bytes, uint32_t at) {
        uint32_t value;
        std::memcpy(&value, bytes.data() + at, 4);
        return value;
    }
    static void Put32(std::vector<uint8_t>& bytes, uint32_t at, uint32_t value) {
        std::memcpy(bytes.data() + at, &value, 4);
    }
};

TEST_F(ParticleAssetChunks, EmittersAndSystemsRoundTrip) {
    const std::vector<uint8_t> bytes = databuild::Build(Game());
    ASSERT_EQ(Load(bytes), "");

    ASSERT_EQ(ParticleEmitterAsset_Count(), 3);
    EXPECT_EQ(ParticleEmitterAsset_Get(1), nullptr) << "offset 0 is an empty entry";
    const ParticleEmitterAsset* e = ParticleEmitterAsset_Get(0);
    // Stops the test here if the entry is missing, since everything below dereferences it.
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->name, "spark");
    EXPECT_TRUE(e->enabled);
    EXPECT_EQ(e->mode, 1);
    EXPECT_FLOAT_EQ(e->number, 12.5f);
    EXPECT_TRUE(e->relative);
    EXPECT_DOUBLE_EQ(e->delayMin, 0.5);
    EXPECT_DOUBLE_EQ(e->delayMax, 1.5);
    EXPECT_EQ(e->delayUnit, 0);
    EXPECT_DOUBLE_EQ(e->intervalMin, 2);
    EXPECT_DOUBLE_EQ(e->intervalMax, 4);
    EXPECT_EQ(e->intervalUnit, 1);
    EXPECT_EQ(e->distribution, 1);
    EXPECT_EQ(e->shape, 2);
    // The region from its centre and size.
    EXPECT_FLOAT_EQ(e->xmin, 80);
    // With centre 100 and width 40 the edges are 100 - 20 = 80 and 100 + 20 = 120; vertically,
    // centre 50 and height 10 give 45 and 55.
    EXPECT_FLOAT_EQ(e->xmax, 120);
    EXPECT_FLOAT_EQ(e->ymin, 45);
    EXPECT_FLOAT_EQ(e->ymax, 55);

    // The emitter record holds the look and motion of its particles too, but the loader puts those
    // in a separate particle type and keeps only its index here.
    const ParticleType* t = ParticleType_Get(e->type);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->sprite, 3);
    EXPECT_EQ(t->shape, 4);
    EXPECT_EQ(t->subimage, 2) << "frame truncated";
    EXPECT_FALSE(t->animate);
    EXPECT_TRUE(t->stretch);
    EXPECT_TRUE(t->randomSubimage);
    EXPECT_EQ(t->colourMode, PARTICLE_COLOUR_THREE);
    // Each stored colour is one 32-bit number with alpha in the top byte and red in the lowest.
    // The mask limits the check to the colour; alpha is checked on its own as a fraction, so
    // 0x8000FF00 gives 0x00FF00 and 128 / 255.
    EXPECT_EQ(t->colour[0] & 0xFFFFFF, 0x0000FF);
    EXPECT_EQ(t->colour[1] & 0xFFFFFF, 0x00FF00);
    EXPECT_EQ(t->colour[2] & 0xFFFFFF, 0xFF0000);
    EXPECT_FLOAT_EQ(t->alpha1, 1.0f);
    EXPECT_FLOAT_EQ(t->alpha2, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(t->alpha3, 0.0f);
    EXPECT_TRUE(t->additive);
    EXPECT_EQ(t->lifeMin, 5) << "lives truncated toward zero";
    EXPECT_EQ(t->lifeMax, -20);
    EXPECT_FLOAT_EQ(t->xscale, 2);
    EXPECT_FLOAT_EQ(t->yscale, 3);
    const float sizes[] = {t->sizeXMin, t->sizeXMax, t->sizeYMin, t->sizeYMax,
                           t->sizeXIncr, t->sizeYIncr, t->sizeXWiggle, t->sizeYWiggle};
    // Matched by position with the array above, so both lists must keep the same order and the
    // loop bound the same length.
    const float expectedSizes[] = {0.1f, 0.2f, 0.3f, 0.4f, 0.01f, 0.02f, 0.03f, 0.04f};
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(sizes[i], expectedSizes[i]) << i;
    const float motion[] = {t->speedMin, t->speedMax, t->speedIncr, t->speedWiggle, t->gravAmount, t->gravDir,
                            t->dirMin,   t->dirMax,   t->dirIncr,   t->dirWiggle,   t->angMin,     t->angMax,
                            t->angIncr,  t->angWiggle};
    const float expectedMotion[] = {1, 2, 0.5f, 0.25f, 0.2f, 180, 10, 20, 1, 2, 30, 40, 3, 4};
    for (int i = 0; i < 14; ++i) EXPECT_FLOAT_EQ(motion[i], expectedMotion[i]) << i;
    EXPECT_TRUE(t->angRelative);
    EXPECT_EQ(t->deathType, 7);
    EXPECT_EQ(t->deathNumber, 2);
    EXPECT_EQ(t->stepType, 8);
    EXPECT_EQ(t->stepNumber, 3);

    const ParticleEmitterAsset* unnamed = ParticleEmitterAsset_Get(2);
    ASSERT_NE(unnamed, nullptr);
    // An emitter without a name reads back as an empty string, whereas a system without one has no
    // name value at all.
    EXPECT_EQ(unnamed->name, "");
    EXPECT_FALSE(unnamed->enabled);
    EXPECT_NE(unnamed->type, e->type) << "each record has a type of its own";
    EXPECT_TRUE(ParticleType_Exists(unnamed->type));

    ASSERT_EQ(ParticleSystemAsset_Count(), 3);
    EXPECT_FALSE(ParticleSystemAsset_Exists(1));
    const ParticleSystemAsset* fire = ParticleSystemAsset_Get(0);
    ASSERT_NE(fire, nullptr);
    EXPECT_EQ(fire->index, 0);
    EXPECT_EQ(fire->name, std::optional<std::string>("ps_fire"));
    EXPECT_EQ(fire->xorigin, -5);
    EXPECT_EQ(fire->yorigin, 7);
    EXPECT_EQ(fire->drawOrder, 1);
    EXPECT_TRUE(fire->globalSpace);
    EXPECT_EQ(fire->emitters, (std::vector<int32_t>{0, 2, 1, 99})) << "kept as stored; checked where used";
    const ParticleSystemAsset* empty = ParticleSystemAsset_Get(2);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->index, 2);
    EXPECT_FALSE(empty->name.has_value());
    EXPECT_TRUE(empty->emitters.empty());
    // The lookup returns the asset's index and is case-sensitive; -1 means no match.
    EXPECT_EQ(ParticleSystemAsset_FindByName("ps_fire"), 0);
    EXPECT_EQ(ParticleSystemAsset_FindByName("PS_FIRE"), -1);
}

TEST_F(ParticleAssetChunks, TruncatedAndHostileChunksFailNamingTheRecord) {
    const std::vector<uint8_t> good = databuild::Build(Game());
    uint32_t psem = 0, psemSize = 0, psys = 0, psysSize = 0;
    ASSERT_TRUE(FindChunk(good, "PSEM", &psem, &psemSize));
    ASSERT_TRUE(FindChunk(good, "PSYS", &psys, &psysSize));
    // Entry offsets start 8 bytes into the chunk data, after the count at byte 4, and are
    // positions in the whole file. Within a system record the cases rely on the name offset at
    // byte 0, the emitter count at byte 20 and the indices from byte 24. The count 0x3FFFFFFF is
    // chosen for its size: at 4 bytes an index it needs 4294967292 bytes, so adding the record's
    // offset in 32 bits would wrap round.
    const uint32_t fire = Get32(good, psys + 8);
    // Measured on the unpatched file. Offsets of fileSize - 200 and fileSize - 8 begin inside the
    // file but leave too little room for a record, and fileSize itself becomes the position of the
    // single 'x' appended by the unterminated-name case.
    const auto fileSize = uint32_t(good.size());
    struct Case {
        // Must begin with the tag of the chunk expected to fail, because the loop below derives
        // the expected table counts from that prefix.
        const char* what;
        // May be null when a case only shortens the size passed to the reader.
        std::function<void(std::vector<uint8_t>&)> change;
        uint32_t psemSize, psysSize;  // 0: the chunk's own
        // Compared as a substring, so a case can leave out parts of the message such as offsets
        // that depend on the builder.
        const char* error;
    } cases[] = {
        {"PSEM shorter than its head", nullptr, 6, 0, "PSEM chunk: 6 bytes cannot hold the entry count"},
        {"PSYS offsets cut off", nullptr, 0, 12, "PSYS chunk: 3 entry offsets do not fit in the chunk's 12 bytes"},
        {"PSEM count past the chunk", [&](auto& b) { Put32(b, psem + 4, 0xFFFFFFFF); }, 0, 0,
         "PSEM chunk: 4294967295 entry offsets do not fit"},
        {"PSEM record past the file end", [&](auto& b) { Put32(b, psem + 16, fileSize - 200); }, 0, 0,
         "PSEM chunk: emitter 2: its record at offset"},
        {"PSEM name outside the file", [&](auto& b) { Put32(b, Get32(b, psem + 8), 0xFFFFFFF0); }, 0, 0,
         "PSEM chunk: emitter 0: its name lies outside the file"},
        {"PSYS record past the file end", [&](auto& b) { Put32(b, psys + 8, fileSize - 8); }, 0, 0,
         "PSYS chunk: system 0: its record at offset"},
        {"PSYS name without an end", [&](auto& b) { b.push_back('x'); Put32(b, fire, fileSize); }, 0, 0,
         "PSYS chunk: system 0: its name lies outside the file or has no end"},
        {"PSYS negative emitter count", [&](auto& b) { Put32(b, fire + 20, 0x80000000); }, 0, 0,
         "PSYS chunk: system 0: negative emitter count -2147483648"},
        {"PSYS emitter indices past the file", [&](auto& b) { Put32(b, fire + 20, 0x3FFFFFFF); }, 0, 0,
         "PSYS chunk: system 0: its 1073741823 emitter indices run past the end of the file"},
        // Every entry names the one long record: together they would claim
        // more than the file holds.
        {"PSYS records pointing at one record",
         [&](auto& b) {
             databuild::Description d = Game();
             // Grows the three systems to 40, so that there are enough entries to redirect. The
             // rebuilt file has a new layout, which is why the chunk is looked up again instead of
             // reusing the offsets found above.
             d.particleSystems->resize(40);
             b = databuild::Build(d);
             uint32_t at = 0, size = 0;
             ASSERT_TRUE(FindChunk(b, "PSYS", &at, &size));
             const uint32_t first = Get32(b, at + 8);
             // Stretches the first record's index list to the end of the file. With 1024 bytes and
             // the record at 600, that is (1024 - 600 - 24) / 4 = 100 indices; the division rounds
             // down, so the record alone still fits and only the overlap can be rejected.
             Put32(b, first + 20, (uint32_t(b.size()) - first - 24) / 4);
             for (uint32_t i = 1; i < 40; ++i) Put32(b, at + 8 + 4 * i, first);
         },
         0, 0, "its record overlaps the records before it"},
    };
    for (const Case& c : cases) {
        // Clears what the previous case loaded, as a case failing in the second chunk leaves its
        // emitters behind.
        Particles_Init();
        std::vector<uint8_t> bytes = good;
        if (c.change) c.change(bytes);
        const std::string error = Load(bytes, c.psemSize, c.psysSize);
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
        // Nothing of the failing chunk is made.
        const bool psemFailed = std::string(c.what).rfind("PSEM", 0) == 0;
        // A failing emitter chunk must add no entries, even when an earlier record in it was good.
        // A failing system chunk leaves the three emitter entries, counting the empty one, from
        // the chunk read before it.
        EXPECT_EQ(ParticleEmitterAsset_Count(), psemFailed ? 0 : 3) << c.what;
        EXPECT_EQ(ParticleSystemAsset_Count(), 0) << c.what;
    }
}

TEST_F(ParticleAssetChunks, AJsonDescriptionWritesTheSameChunks) {
    // JSON has no hexadecimal, so the colours are decimal: 4278190335 is 0xFF0000FF and 2164260863
    // is 0x80FFFFFF, whose top byte gives the alpha of 128 / 255 checked below. A null entry
    // stands for an absent record.
    const char* text = R"({
        "particleEmitters": [{"name": "spark", "mode": 1, "number": 4, "centreX": 10, "width": 4,
                              "lifeMin": 5.5, "additive": true, "colours": [4278190335, 2164260863, 0]}, null],
        "particleSystems": [{"name": "ps_fire", "xorigin": -2, "globalSpace": true, "emitters": [1, 0]}]
    })";
    databuild::Description d;
    std::string error;
    ASSERT_TRUE(databuild::DescriptionFromJson(text, &d, &error)) << error;
    ASSERT_EQ(Load(databuild::Build(d)), "");
    ASSERT_EQ(ParticleEmitterAsset_Count(), 2);
    EXPECT_EQ(ParticleEmitterAsset_Get(1), nullptr);
    const ParticleEmitterAsset* spark = ParticleEmitterAsset_Get(0);
    EXPECT_EQ(spark->name, "spark");
    EXPECT_EQ(spark->mode, 1);
    // Centre 10 and width 4 give 10 - 2 = 8 and 10 + 2 = 12.
    EXPECT_FLOAT_EQ(spark->xmin, 8);
    EXPECT_FLOAT_EQ(spark->xmax, 12);
    const ParticleType* t = ParticleType_Get(spark->type);
    EXPECT_EQ(t->lifeMin, 5);
    EXPECT_TRUE(t->additive);
    EXPECT_EQ(t->colour[0] & 0xFFFFFF, 0xFF);
    EXPECT_FLOAT_EQ(t->alpha2, 128.0f / 255.0f);
    const ParticleSystemAsset* fire = ParticleSystemAsset_Get(0);
    ASSERT_NE(fire, nullptr);
    EXPECT_EQ(fire->xorigin, -2);
    EXPECT_TRUE(fire->globalSpace);
    EXPECT_EQ(fire->emitters, (std::vector<int32_t>{1, 0}));

    // These messages are compared whole, unlike the chunk errors. The index in them counts null
    // entries, so the 3 after a null is reported as system 1.
    const struct {
        const char* json;
        const char* error;
    } bad[] = {
        {R"({"particleEmitters": [{"number": "four"}]})", "particle emitter 0: number must be a number"},
        {R"({"particleEmitters": [{"colours": [1, 2]}]})", "particle emitter 0: colours must be an array of 3 numbers"},
        {R"({"particleSystems": [null, 3]})", "particle system 1 must be an object or null"},
        {R"({"particleSystems": [{"emitters": [0.5]}]})", "particle system 0: emitters must hold whole numbers"},
    };
    for (const auto& c : bad) {
        // A new description for each case keeps anything parsed before the error from reaching the
        // next one.
        databuild::Description ignored;
        EXPECT_FALSE(databuild::DescriptionFromJson(c.json, &ignored, &error)) << c.json;
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
