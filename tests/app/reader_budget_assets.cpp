// The data builder's kinds for the reader-cost tests. An honest file holds n
// small assets; a crafted one holds n assets whose first is big (about n
// words of glyphs, frames, attributes, moments, instances, points or name)
// and has every entry offset patched to the first: read naively, it would
// cost n times the big record (a font's n / 32 glyphs, since rasterising
// them is slow).
#include <string>

#include "tests/app/reader_budget.h"
#include "tests/support/game_data_bytes.h"
#include "tests/text/text_test_support.h"
#include "tools/databuild/databuild.h"
#include "tools/databuild/databuild_audio.h"

namespace reader_budget {
namespace {

using databuild::Description;

std::string Name(const char* stem, uint32_t i) { return stem + std::to_string(i); }

databuild::Image Pixels(int32_t width, int32_t height) {
    return databuild::Image{width, height, std::vector<uint8_t>(size_t(width * height * 4), 200)};
}

// Every entry offset of the chunk (after its head words) made the first one.
std::vector<uint8_t> ShareTheFirst(std::vector<uint8_t> f, const char* tag, uint32_t headWords) {
    const size_t list = ChunkAt(f, tag) + 4 * size_t(headWords);
    const uint32_t count = Read32(f, list);
    for (uint32_t i = 1; i < count; ++i) Write32(f, list + 4 + 4 * size_t(i), Read32(f, list + 4));
    return f;
}

// The honest maker of a kind and its crafted one: fill(d, n, big) writes n
// assets, the first of them big when asked.
template <typename Fill>
Kind Row(const char* tag, uint32_t headWords, Fill fill, bool crafted = true) {
    Kind kind;
    kind.tag = tag;
    kind.honest = [fill](uint32_t n) {
        Description d;
        fill(d, n, false);
        return databuild::Build(d);
    };
    if (crafted) {
        kind.crafted = [fill, tag, headWords](uint32_t n) {
            Description d;
            fill(d, n, true);
            return ShareTheFirst(databuild::Build(d), tag, headWords);
        };
    }
    return kind;
}

void Fonts(Description& d, uint32_t n, bool big) {
    d.fonts.emplace();
    for (uint32_t i = 0; i < n; ++i) {
        databuild::FontDescription f;
        f.name = Name("font", i);
        f.file = TestFontFile("DejaVuSans.ttf");
        f.kerning = false;
        // The big font: n / 32 glyphs from the start of the Latin blocks.
        f.ranges = {big && i == 0 ? databuild::FontRange{32, 32 + n / 32} : databuild::FontRange{65, 66}};
        d.fonts->push_back(f);
    }
}

// The big shader has n attribute names, or a lone stage record holding an
// 8n-byte compile error, which every entry would copy.
void Shaders(Description& d, uint32_t n, bool big, bool errorText) {
    d.shaders.emplace(n);
    for (uint32_t i = 0; i < n; ++i) {
        d.shaders->at(i).name = Name("shader", i);
        d.shaders->at(i).attributes = {"in_Position", "in_Colour"};
    }
    if (big && errorText) d.shaders->at(0).vertex.assign(8 * n, 'v');
    if (big && !errorText) {
        // Names of one length, each longer than a string keeps in place.
        for (uint32_t a = 0; a < n; ++a) {
            d.shaders->at(0).attributes.push_back(Name("in_Attribute", 1000000 + a));
        }
    }
}

void Sounds(Description& d, uint32_t n, bool big, bool images) {
    d.sounds.emplace(n);
    databuild::WavDescription wav;
    wav.samples.assign(64, 0);
    for (uint32_t i = 0; i < n; ++i) {
        d.sounds->at(i).name = Name("snd", i);
        if (images) d.sounds->at(i).image = databuild::WriteWav(wav);
    }
    if (big) d.sounds->at(0).name = std::string(8 * n, 's');
}

void Groups(Description& d, uint32_t n, bool big) {
    d.audioGroups.emplace(n);
    for (uint32_t i = 0; i < n; ++i) {
        d.audioGroups->at(i).name = Name("group", i);
        d.audioGroups->at(i).fileName = Name("audiogroup", i) + ".dat";
    }
    if (big) d.audioGroups->at(0).name = std::string(8 * n, 'g');
}

void Timelines(Description& d, uint32_t n, bool big) {
    d.timelines.emplace(n);
    for (uint32_t i = 0; i < n; ++i) {
        d.timelines->at(i).name = Name("timeline", i);
        const uint32_t moments = big && i == 0 ? n : 2;
        for (uint32_t k = 0; k < moments; ++k) d.timelines->at(i).moments.push_back({int32_t(k), -1});
    }
}

// One small sprite per entry, the first with n / 8 frames when big; a page
// size of 8 gives each 8 x 8 sprite a texture page of its own.
void Sprites(Description& d, uint32_t n, bool big, int32_t side) {
    d.sprites.emplace(n);
    d.texturePageSize = side;
    for (uint32_t i = 0; i < n; ++i) {
        databuild::Sprite& s = d.sprites->at(i);
        s.name = Name("spr", i);
        s.frames.assign(big && i == 0 ? n / 8 : 1, Pixels(side, side));
    }
}

// n SWF vector sprites of one shape, the first (crafted) with n / 8 meshes
// and as many gradient fills, each of which makes a ramp texture at load.
void VectorSprites(Description& d, uint32_t n, bool big) {
    d.sprites.emplace(n);
    for (uint32_t i = 0; i < n; ++i) {
        databuild::Sprite& s = d.sprites->at(i);
        s.name = Name("spr", i);
        s.vector.emplace();
        databuild::SwfDescription& swf = s.vector->swfData;
        swf.version = 7;
        swf.bounds[1] = swf.bounds[3] = 200;
        databuild::SwfItemDescription item;
        item.kind = 1;
        databuild::VectorSubShapeDescription sub;
        const uint32_t meshes = big && i == 0 ? n / 8 : 1;
        for (uint32_t k = 0; k < meshes; ++k) {
            databuild::VectorFillDescription gradient;
            gradient.kind = 2;
            gradient.stops = {{0, 0xFF0000FFu}, {255, 0xFFFFFFFFu}};
            sub.fills.push_back(gradient);
            databuild::VectorMeshDescription mesh;
            mesh.fill = int32_t(k);
            mesh.vertices = {0, 0, 10, 0, 0, 10};
            mesh.triangles = {0, 1, 2};
            sub.meshes.push_back(mesh);
        }
        item.shape.subshapes = {sub};
        swf.items = {item};
        swf.frames.resize(1);
        swf.frames[0].items.resize(1);
    }
}

void Images(Description& d, uint32_t n, bool) {
    for (uint32_t i = 0; i < n; ++i) d.embeddedImages.push_back({Name("image", i), Pixels(2, 2)});
}

void Rooms(Description& d, uint32_t n, bool big) {
    d.rooms.emplace(n);
    int32_t id = 100001;
    for (uint32_t i = 0; i < n; ++i) {
        d.rooms->at(i).name = Name("room", i);
        const uint32_t instances = big && i == 0 ? n / 4 : 2;
        for (uint32_t k = 0; k < instances; ++k) {
            databuild::RoomInstance instance;
            instance.id = id++;
            d.rooms->at(i).instances.push_back(instance);
        }
    }
}

void Curves(Description& d, uint32_t n, bool big) {
    d.curves.emplace(n);
    for (uint32_t i = 0; i < n; ++i) {
        databuild::CurveChannelDescription channel;
        channel.name = "x";
        const uint32_t points = big && i == 0 ? n / 4 : 2;
        for (uint32_t k = 0; k < points; ++k) channel.points.push_back({float(k) / float(points), 1, 0, 0, 0, 0});
        d.curves->at(i).name = Name("curve", i);
        d.curves->at(i).channels = {channel};
    }
}

// One graphic track of two keyframes per sequence, the first sequence with
// n / 8 keyframes when big.
void Sequences(Description& d, uint32_t n, bool big) {
    d.sequences.emplace(n);
    for (uint32_t i = 0; i < n; ++i) {
        databuild::SequenceDescription& s = d.sequences->at(i);
        s.name = Name("seq", i);
        databuild::SequenceTrackDescription track;
        track.model = "VNGraphicTrack";
        track.name = "g";
        const uint32_t keyframes = big && i == 0 ? n / 8 : 2;
        for (uint32_t k = 0; k < keyframes; ++k) {
            databuild::SequenceKeyframeDescription keyframe;
            keyframe.frame = float(k);
            keyframe.channels.emplace_back();
            track.keyframes.push_back(keyframe);
        }
        s.tracks = {track};
    }
}

// A TXTR chunk of n entries that all name one blank 1 x 1 page.
std::vector<uint8_t> TexturesSharingOneRecord(uint32_t n) {
    std::vector<uint8_t> f(4 * (size_t(n) + 1) + 28, 0);
    const uint32_t record = 4 * (n + 1);
    Write32(f, 0, n);
    for (uint32_t i = 0; i < n; ++i) Write32(f, 4 + 4 * size_t(i), record);
    Write32(f, record + 12, 1);  // width
    Write32(f, record + 16, 1);  // height
    return f;
}

}  // namespace

std::vector<Kind> BuiltKinds() {
    std::vector<Kind> kinds;
    kinds.push_back(Row("FONT", 0, Fonts));
    kinds.push_back(Row("SHDR", 0, [](Description& d, uint32_t n, bool big) { Shaders(d, n, big, false); }));
    kinds.push_back(Row("SHDR", 0, [](Description& d, uint32_t n, bool big) { Shaders(d, n, big, true); }));
    kinds.push_back(Row("SOND", 0, [](Description& d, uint32_t n, bool big) { Sounds(d, n, big, false); }));
    Kind audio = Row("AUDO", 0, [](Description& d, uint32_t n, bool) { Sounds(d, n, false, true); }, false);
    audio.before = "SOND";
    kinds.push_back(audio);
    kinds.push_back(Row("AGRP", 0, Groups));
    kinds.push_back(Row("TMLN", 0, Timelines));
    kinds.push_back(Row("TPAG", 0, [](Description& d, uint32_t n, bool) { Sprites(d, n, false, 1); }, false));
    kinds.push_back(Row("TXTR", 0, [](Description& d, uint32_t n, bool) { Sprites(d, n, false, 8); }, false));
    kinds.back().crafted = TexturesSharingOneRecord;
    kinds.push_back(Row("EMBI", 0, Images, false));
    kinds.push_back(Row("SPRT", 0, [](Description& d, uint32_t n, bool big) { Sprites(d, n, big, 1); }));
    kinds.push_back(Row("SPRT", 0, VectorSprites));
    kinds.push_back(Row("ROOM", 0, Rooms));
    kinds.push_back(Row("ACRV", 1, Curves));
    kinds.push_back(Row("SEQN", 1, Sequences));
    return kinds;
}

}  // namespace reader_budget
