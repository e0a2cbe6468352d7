/*
 * Turns a JSON list of curves into descriptions and writes such descriptions as binary records.
 * Reading goes from the array to each curve, its channels and their points, and stops at the first
 * fault, whose message carries the path down to the faulty place. Writing goes the same way down,
 * with each count ahead of its items. The two halves share only the description types, so curves
 * built in another way can be written too. The JSON objects are borrowed throughout: nothing here
 * releases them.
 */
#include "tools/databuild/databuild_curves.h"

#include <json-c/json.h>

#include "tools/databuild/databuild.h"

namespace databuild {

void WriteCurves(ChunkBuilder& c, const std::vector<CurveDescription>& curves) {
    c.U32(0);
    c.S32(int32_t(curves.size()));
    std::vector<uint32_t> slots;
    // The slots for all offsets must be written before the first record, since they form one table
    // indexed by entry.
    for (size_t i = 0; i < curves.size(); ++i) slots.push_back(c.Placeholder());
    for (size_t i = 0; i < curves.size(); ++i) {
        const CurveDescription& curve = curves[i];
        if (!curve.present) continue;  // the placeholder stays 0
        c.PointAt(slots[i], c.Size());
        c.String(curve.name);
        c.U32(0);
        WriteCurveChannels(c, curve);
    }
}

void WriteCurveChannels(ChunkBuilder& c, const CurveDescription& curve) {
    // Channels and points have no offsets of their own, so a reader finds them only by going
    // through the counts in order.
    c.S32(int32_t(curve.channels.size()));
    for (const CurveChannelDescription& channel : curve.channels) {
        c.String(channel.name);
        c.S32(channel.type);
        c.S32(channel.iterations);
        c.S32(int32_t(channel.points.size()));
        for (const CurvePointDescription& point : channel.points) {
            // Six floats are written for each point, also for one that was given as two numbers.
            for (float field : point) c.F32(field);
        }
    }
}

namespace {

// Keeps a message that is already there, so error should be empty at the start. The constant false
// lets callers report and return in one statement.
bool Fail(std::string* error, const std::string& text) {
    if (error != nullptr && error->empty()) *error = text;
    return false;
}

bool Number(json_object* value, double* out) {
    // The type is tested first because json-c would convert a text or a boolean to a number
    // without complaint.
    if (!json_object_is_type(value, json_type_int) && !json_object_is_type(value, json_type_double)) return false;
    *out = json_object_get_double(value);
    return true;
}

bool Int(json_object* object, const char* key, int32_t* out) {
    json_object* value = nullptr;
    // A missing key leaves *out alone, so the defaults of the description hold, such as 16
    // iterations. A null value is refused, unlike in Name.
    if (!json_object_object_get_ex(object, key, &value)) return true;
    if (!json_object_is_type(value, json_type_int)) return false;
    // Read in 64 bits so that a value such as 3000000000 is refused rather than cut down or
    // clamped to 32 bits.
    const int64_t n = json_object_get_int64(value);
    if (n < INT32_MIN || n > INT32_MAX) return false;
    *out = int32_t(n);
    return true;
}

bool Name(json_object* object, std::optional<std::string>* out) {
    json_object* value = nullptr;
    // json-c gives a JSON null as a null pointer, so a null name and a missing one both leave the
    // name unset.
    if (!json_object_object_get_ex(object, "name", &value) || value == nullptr) return true;
    if (!json_object_is_type(value, json_type_string)) return false;
    *out = json_object_get_string(value);
    return true;
}

bool ReadChannel(json_object* o, CurveChannelDescription* channel, const std::string& where, std::string* error) {
    if (!json_object_is_type(o, json_type_object)) return Fail(error, where + " must be an object");
    if (!Name(o, &channel->name)) return Fail(error, where + ": name must be a text");
    if (!Int(o, "type", &channel->type)) return Fail(error, where + ": type must be an integer");
    if (!Int(o, "iterations", &channel->iterations)) return Fail(error, where + ": iterations must be an integer");
    json_object* points = nullptr;
    if (!json_object_object_get_ex(o, "points", &points) || points == nullptr) return true;
    if (!json_object_is_type(points, json_type_array)) return Fail(error, where + ": points must be an array");
    for (size_t p = 0; p < json_object_array_length(points); ++p) {
        json_object* point = json_object_array_get_idx(points, p);
        const std::string at = where + " point " + std::to_string(p);
        // Anything but an array counts as length 0, so one test refuses both a wrong type and a
        // wrong length.
        const size_t length = json_object_is_type(point, json_type_array) ? json_object_array_length(point) : 0;
        if (length != 2 && length != 6) return Fail(error, at + " must be [posx, value] or six numbers");
        // Starts as zeros, so the short form leaves the handles at 0: [0.2, 0.88] becomes 0.2,
        // 0.88, 0, 0, 0, 0.
        CurvePointDescription fields{};
        for (size_t f = 0; f < length; ++f) {
            double n = 0;
            if (!Number(json_object_array_get_idx(point, f), &n)) return Fail(error, at + " must hold numbers");
            fields[f] = float(n);
        }
        channel->points.push_back(fields);
    }
    return true;
}

}  // namespace

// Appends to out without clearing it. On failure the curves read before the faulty one stay in
// out, so a caller should use the list only after true.
bool CurvesFromJson(json_object* array, std::vector<CurveDescription>* out, std::string* error) {
    if (!json_object_is_type(array, json_type_array)) return Fail(error, "curves must be an array");
    for (size_t i = 0; i < json_object_array_length(array); ++i) {
        json_object* o = json_object_array_get_idx(array, i);
        const std::string where = "curve " + std::to_string(i);
        CurveDescription curve;
        if (o == nullptr) {
            curve.present = false;
            // A null still takes a place in the list, which keeps the indices of the curves after
            // it.
            out->push_back(curve);
            continue;
        }
        if (!json_object_is_type(o, json_type_object)) return Fail(error, where + " must be an object or null");
        if (!Name(o, &curve.name)) return Fail(error, where + ": name must be a text");
        json_object* channels = nullptr;
        if (json_object_object_get_ex(o, "channels", &channels) && channels != nullptr) {
            if (!json_object_is_type(channels, json_type_array)) return Fail(error, where + ": channels must be an array");
            for (size_t c = 0; c < json_object_array_length(channels); ++c) {
                CurveChannelDescription channel;
                if (!ReadChannel(json_object_array_get_idx(channels, c), &channel,
                                 where + " channel " + std::to_string(c), error)) {
                    return false;
                }
                curve.channels.push_back(std::move(channel));
            }
        }
        out->push_back(std::move(curve));
    }
    return true;
}

}  // namespace databuild
