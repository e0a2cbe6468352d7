// The difference of two rollback saved states, printed line by line on the
// debug console for a sync test whose re-run state did not match: the first
// differing byte, the frames and lengths, and, read into detached
// instances, every instance field and variable that differs, named by its
// path (varMap.score[2], varMap.curve.channels[0].points[1], ...). The orig
// (base) state is the straight run's, the rollback state the re-run's; the
// orig value is printed first. It changes nothing in the game and runs no
// game code. Values are walked with an explicit work stack, so a deep value
// costs no thread stack, in the order a recursive walk would take. Main
// thread.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "runner/core/rvalue.h"
#include "runner/rollback/state_writer.h"

class CAnimCurve;
class CAnimCurveChannel;
class CCurvePoint;
struct CInstance;
struct VarMap;
struct ZQObjectBase;

// The visited set's rules: value records by address, the address mixed
// whole (records lie 16 bytes apart, so its low bits alone would cluster).
struct StateDiffVisitedTraits : RollbackIdentityTraits {
    static int32_t Hash(const void* key);
};

class StateDiff {
public:
    StateDiff();
    ~StateDiff();
    StateDiff(const StateDiff&) = delete;
    StateDiff& operator=(const StateDiff&) = delete;

    // The whole diff of two states, from the header line to the end line.
    void Run(const uint8_t* orig, int32_t origLength, const uint8_t* rollback, int32_t rollbackLength);

    // The comparison steps of the instance at position index (its object
    // named name), under a path; each prints only what differs.
    void CompareVarMaps(int32_t index, const char* name, const char* path, const VarMap* orig,
                        const VarMap* rollback);
    void CompareValues(int32_t index, const char* name, const char* path, const RValue* orig,
                       const RValue* rollback);
    void CompareObjects(int32_t index, const char* name, const char* path, const RValue* orig,
                        const RValue* rollback);
    void CompareArrays(int32_t index, const char* name, const char* path, const RValue* orig,
                       const RValue* rollback);
    void CompareAnimCurves(int32_t index, const char* name, const char* path, const CAnimCurve* orig,
                           const CAnimCurve* rollback);
    void CompareCurveChannels(int32_t index, const char* name, const char* path, const CAnimCurveChannel* orig,
                              const CAnimCurveChannel* rollback);
    void CompareCurvePoints(int32_t index, const char* name, const char* path, const CCurvePoint* orig,
                            const CCurvePoint* rollback);
    static void CompareStrings(int32_t index, const char* name, const char* path, const char* orig,
                               const char* rollback);
    static void CompareInts(int32_t index, const char* name, const char* path, int32_t orig, int32_t rollback);
    // Single precision; a NaN on either side is a difference.
    static void CompareFloats(int32_t index, const char* name, const char* path, float orig, float rollback);
    static void Compare64(int32_t index, const char* name, const char* path, uint64_t orig, uint64_t rollback);

private:
    // A path as a chain of parts, spelled out only for a line printed.
    struct PathNode {
        enum Kind : uint8_t { Root, Member, Element, VarMapPart, Channel, Point } kind;
        int32_t parent;
        int32_t number;  // slot id, index, or the root's text
        int32_t root;
    };
    // One step of the work stack.
    struct Task {
        enum Kind : uint8_t { Values, Elements, Members, ObjectMaps } kind;
        int32_t path;
        const void* orig;
        const void* rollback;
        int32_t origAt = 0;      // Elements: next index; Members: entry positions
        int32_t rollbackAt = 0;
    };
    struct Where {
        int32_t index;
        const char* name;
    };

    int32_t Root(const char* text);
    int32_t Extend(int32_t parent, PathNode::Kind kind, int32_t number);
    std::string Text(int32_t path) const;

    // True when one of the pair is missing (reported) or both are: the
    // pair needs no more comparing.
    bool Missing(const Where& where, int32_t path, const void* orig, const void* rollback) const;
    void Drain(const Where& where, size_t base);
    void StepValues(const Where& where, const Task& task);
    void StepArrays(const Where& where, int32_t path, const RValue* orig, const RValue* rollback);
    void StepObjects(const Where& where, int32_t path, const RValue* orig, const RValue* rollback);
    void StepElements(const Where& where, Task& task);
    void StepMembers(const Where& where, Task& task);
    void StepObjectMaps(const Where& where, const Task& task);
    void Curves(const Where& where, int32_t path, const CAnimCurve* orig, const CAnimCurve* rollback);
    void Channels(const Where& where, int32_t path, const CAnimCurveChannel* orig,
                  const CAnimCurveChannel* rollback);
    void Points(const Where& where, int32_t path, const CCurvePoint* orig, const CCurvePoint* rollback);
    void CompareInstances(int32_t index, const CInstance* orig, const CInstance* rollback);

    RollbackTable<StateDiffVisitedTraits> visited_;
    std::vector<PathNode> paths_;
    std::deque<std::string> roots_;
    std::vector<Task> tasks_;
};
