// The object-type description of a game-data file and the OBJT chunk writer:
// objects with their defaults, parent, physics block (by format version) and
// event table, each event naming the code entry its first action runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct json_object;

namespace databuild {

class ChunkBuilder;

// One event: type 0 .. 14, sub-event, and the code index of its first
// action (-1: an event with no code; no action at all when withoutAction).
struct ObjectEvent {
    int32_t type = 0;
    uint32_t subEvent = 0;
    int32_t code = -1;
    bool withoutAction = false;
};

// One OBJT entry; an absent one is written as offset 0.
struct ObjectDescription {
    bool present = true;
    std::optional<std::string> name;
    uint32_t spriteWord = 0xFFFFFFFF;  // written as it stands (bit 31 may be a flag)
    bool visible = true;
    bool managed = false;
    bool solid = false;
    int32_t depth = 0;
    bool persistent = false;
    int32_t parent = -1;
    int32_t mask = -1;
    // Physics block (format version 6 on; friction, awake, kinematic from 9).
    bool usesPhysics = false;
    bool sensor = false;
    int32_t shape = 0;
    float density = 0.5f;
    float restitution = 0.1f;
    int32_t collisionGroup = 0;
    float linearDamping = 0.1f;
    float angularDamping = 0.1f;
    std::vector<float> points;  // x, y pairs
    float friction = 0.2f;
    bool awake = true;
    bool kinematic = false;
    std::vector<ObjectEvent> events;
};

// Writes the OBJT chunk for a data format version.
// One time-line moment: its time and the code index of its action.
struct TimelineMoment {
    int32_t time = 0;
    int32_t code = -1;
};
// One TMLN entry; an absent one is written as offset 0.
struct TimelineDescription {
    bool present = true;
    std::optional<std::string> name;
    std::vector<TimelineMoment> moments;  // written in this order
};

// The TMLN chunk: moments with action lists laid out as in OBJT.
void WriteTimelines(ChunkBuilder& chunk, const std::vector<TimelineDescription>& timelines);

void WriteObjects(ChunkBuilder& chunk, const std::vector<ObjectDescription>& objects,
                  uint8_t version);

// Reads the "objects" array of a JSON description (shape in
// databuild_objects.cpp); false with a message in error.
bool ObjectsFromJson(json_object* array, std::vector<ObjectDescription>* out, std::string* error);

}  // namespace databuild
