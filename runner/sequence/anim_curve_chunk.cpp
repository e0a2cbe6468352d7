// The ACRV chunk: a word the reader skips, the entry count, and one file
// offset per entry (0: no curve). A curve record holds its name, a word the
// reader skips, the channel count and the channel records; a channel record
// its name, type, iterations, point count and the points, six floats each.
// Offsets and names count from the start of the file. Everything is checked
// against the file before any curve is made.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "runner/core/log.h"
#include "runner/core/load_budget.h"
#include "runner/gamedata/game_data_file.h"
#include "runner/sequence/anim_curve_internal.h"

namespace {

constexpr uint32_t kCurveHead = 12;    // name, skipped word, channel count
constexpr uint32_t kChannelHead = 16;  // name, type, iterations, point count
constexpr uint32_t kPointSize = 24;    // six floats

int32_t S32At(const uint8_t* p) { return int32_t(ReadLE32(p)); }

float F32At(const uint8_t* p) {
    const uint32_t bits = ReadLE32(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The bytes of the file, for records read outside the chunk walk.
struct FileBytes {
    const uint8_t* data;
    size_t size;
    bool Contains(uint64_t offset, uint64_t length) const { return offset <= size && length <= size - offset; }
    // The text at a string offset (null for 0); false when it has no end
    // before the end of the file.
    bool TextAt(uint32_t offset, const char** out) const {
        *out = nullptr;
        if (offset == 0) return true;
        if (offset >= size || std::memchr(data + offset, 0, size - offset) == nullptr) return false;
        *out = reinterpret_cast<const char*>(data + offset);
        return true;
    }
};

// Reads one curve record at a file offset; false with the file's error set.
// Records of a well-formed chunk never share bytes, so together they fit in
// the file: budget holds what is left, and a chunk whose entries point at one
// record again and again is refused instead of being copied over and over.
bool ReadCurve(GameDataFile& file, int32_t index, uint32_t offset, LoadBudget* budget, LoadBudget* names,
               LoadedCurve* out) {
    const uint8_t* data = file.Data();
    if (!file.Contains(offset, kCurveHead)) {
        return file.Fail("ACRV chunk: curve %d: its record at offset %u lies outside the file", index, offset);
    }
    if (!file.TextAt(ReadLE32(data + offset), &out->name)) {
        return file.Fail("ACRV chunk: curve %d: its name lies outside the file or has no end", index);
    }
    if (!names->TakeText(out->name)) {
        return file.Fail("ACRV chunk: curve %d: its name is read again and again (more than the file can hold)",
                         index);
    }
    uint64_t at = uint64_t(offset) + 8;
    std::string problem;
    if (!AnimCurve_ReadChannels(file.Data(), file.Size(), &at, out, &problem, names)) {
        return file.Fail("ACRV chunk: curve %d: %s", index, problem.c_str());
    }
    const uint64_t recordSize = at - offset;
    if (!budget->Take(recordSize)) {
        return file.Fail("ACRV chunk: curve %d: its record overlaps the records before it", index);
    }
    out->present = true;
    return true;
}

std::optional<std::string> NameOf(const char* text) {
    if (text == nullptr) return std::nullopt;
    return std::string(text);
}

}  // namespace

bool AnimCurve_ReadChannels(const uint8_t* data, size_t size, uint64_t* cursor, LoadedCurve* out,
                            std::string* problem, LoadBudget* names) {
    const FileBytes file{data, size};
    uint64_t at = *cursor;
    if (!file.Contains(at, 4)) {
        *problem = "its channel count lies outside the file";
        return false;
    }
    const int32_t channelCount = S32At(data + at);
    at += 4;
    if (channelCount < 0) {
        *problem = Core_Format("negative channel count %d", channelCount);
        return false;
    }
    out->channels.reserve(size_t(std::min<uint64_t>(uint64_t(channelCount), (size - at) / kChannelHead + 1)));
    for (int32_t c = 0; c < channelCount; ++c) {
        if (!file.Contains(at, kChannelHead)) {
            *problem = Core_Format("channel %d lies outside the file", c);
            return false;
        }
        LoadedChannel channel;
        if (!file.TextAt(ReadLE32(data + at), &channel.name)) {
            *problem = Core_Format("the name of channel %d lies outside the file or has no end", c);
            return false;
        }
        if (names != nullptr && !names->TakeText(channel.name)) {
            *problem = Core_Format("the name of channel %d is read again and again (more than the file can hold)", c);
            return false;
        }
        channel.type = S32At(data + at + 4);
        channel.iterations = S32At(data + at + 8);
        const int32_t pointCount = S32At(data + at + 12);
        if (pointCount < 0) {
            *problem = Core_Format("channel %d has a negative point count %d", c, pointCount);
            return false;
        }
        at += kChannelHead;
        if (!file.Contains(at, uint64_t(pointCount) * kPointSize)) {
            *problem = Core_Format("the %d points of channel %d run past the end of the file", pointCount, c);
            return false;
        }
        channel.points.resize(size_t(pointCount));
        for (LoadedPoint& point : channel.points) {
            for (float& field : point.fields) {
                field = F32At(data + at);
                at += 4;
            }
        }
        out->channels.push_back(std::move(channel));
    }
    *cursor = at;
    return true;
}

void AnimCurve_Fill(CAnimCurve* curve, const LoadedCurve& loaded) {
    curve->name = NameOf(loaded.name);
    curve->channels.assign(loaded.channels.size(), nullptr);
    curve->MarkChanged();
    for (size_t c = 0; c < loaded.channels.size(); ++c) {
        const LoadedChannel& source = loaded.channels[c];
        auto* channel = new CAnimCurveChannel();
        channel->name = NameOf(source.name);
        channel->type = source.type;
        channel->iterations = source.iterations;
        channel->points.assign(source.points.size(), nullptr);
        channel->MarkChanged();
        for (size_t p = 0; p < source.points.size(); ++p) {
            const float* f = source.points[p].fields;
            auto* point = new CCurvePoint();
            point->posx = f[0];
            point->value = f[1];
            point->inHandleX = f[2];
            point->inHandleY = f[3];
            point->outHandleX = f[4];
            point->outHandleY = f[5];
            point->MarkChanged();
            channel->SetPoint(p, point);
        }
        curve->SetChannel(c, channel);
    }
}

bool AnimCurve_LoadChunk(const uint8_t* chunk, uint32_t size, GameDataFile& file) {
    AnimCurve_FreeAll();
    if (size < 8) return file.Fail("ACRV chunk: %u bytes cannot hold the entry count", size);
    const int32_t count = S32At(chunk + 4);
    if (count < 0) return file.Fail("ACRV chunk: negative entry count %d", count);
    if (uint64_t(count) * 4 > size - 8) {
        return file.Fail("ACRV chunk: %d entry offsets do not fit in the chunk's %u bytes", count, size);
    }
    std::vector<LoadedCurve> loaded(static_cast<size_t>(count));
    LoadBudget budget(file.Size());
    // Names may be shared between curves and channels, but reading them
    // costs no more than twice the file.
    LoadBudget names(2 * uint64_t(file.Size()));
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t offset = ReadLE32(chunk + 8 + 4 * uint32_t(i));
        if (offset != 0 && !ReadCurve(file, i, offset, &budget, &names, &loaded[size_t(i)])) return false;
    }
    std::vector<CAnimCurve*> curves(loaded.size(), nullptr);
    for (size_t i = 0; i < loaded.size(); ++i) {
        if (!loaded[i].present) continue;
        curves[i] = new CAnimCurve();
        AnimCurve_Fill(curves[i], loaded[i]);
    }
    AnimCurve_EnterLoaded(std::move(curves));
    return true;
}
