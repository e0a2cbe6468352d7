// The value walk of the saved-state diff: member maps side by side, values
// by kind with the visited set, objects, arrays, animation curves and the
// leaf comparisons, on an explicit work stack.
#include "runner/rollback/state_diff.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "runner/core/object.h"
#include "runner/core/object_kinds.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_array.h"
#include "runner/core/value_convert.h"
#include "runner/core/value_hooks.h"
#include "runner/core/var_map.h"
#include "runner/sequence/anim_curve.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/console.h"
#include "runner/vm/vm_error.h"

namespace rollback_state_diff {
namespace {

// A real as single precision; past the float range an infinity of its sign.
float Single(double value) {
    // NaN goes first because both range tests below are false for it. The range tests come before
    // the cast because converting a double outside the float range is undefined; 1e300 becomes
    // INFINITY here.
    if (std::isnan(value)) return NAN;
    if (value > FLT_MAX) return INFINITY;
    if (value < -FLT_MAX) return -INFINITY;
    return float(value);
}

const char* TextOf(const RValue* value) {
    // A missing record and a record without text both read as "", so neither differs from an empty
    // string.
    const SharedString* record = value->str;
    return record != nullptr && record->text != nullptr ? record->text : "";
}

// The occupied entry at or after position, or null (position then the capacity).
const VarMapEntry* NextOccupied(const VarMap* map, int32_t* position) {
    if (map == nullptr || map->entries == nullptr) return nullptr;
    // A hash of 0 marks an empty place. The position is left on the entry found, not after it, so
    // the caller has to step past it before the next search.
    while (*position < map->capacity) {
        const VarMapEntry* entry = &map->entries[*position];
        if (entry->hash != 0) return entry;
        ++*position;
    }
    return nullptr;
}

}  // namespace
}  // namespace rollback_state_diff

using namespace rollback_state_diff;

int32_t StateDiffVisitedTraits::Hash(const void* key) {
    uint64_t bits = reinterpret_cast<uintptr_t>(key);
    // The shift folds the high address bits into the low ones, and the multiplication carries the
    // low bits upwards, so the upper half taken below depends on the whole address.
    bits = (bits ^ (bits >> 31)) * 0x9E3779B97F4A7C15ull;
    const auto hash = static_cast<int32_t>((bits >> 32) & 0x7FFFFFFFu);
    // The mask keeps the result from being negative and this line keeps it from being 0, so hashes
    // run from 1 to 0x7FFFFFFF.
    return hash != 0 ? hash : 1;
}

StateDiff::StateDiff() = default;
StateDiff::~StateDiff() = default;

int32_t StateDiff::Root(const char* text) {
    roots_.emplace_back(text != nullptr ? text : "");
    const auto at = int32_t(paths_.size());
    // A root names itself as its root and has no parent (-1), which ends the upward walk in Text.
    // Its number is the place of its text in roots_, so the two containers have to be cleared
    // together.
    paths_.push_back({PathNode::Root, -1, int32_t(roots_.size() - 1), at});
    return at;
}

int32_t StateDiff::Extend(int32_t parent, PathNode::Kind kind, int32_t number) {
    const PathNode& above = paths_[size_t(parent)];
    // The new node, with above.root in it, is built before push_back can move the storage, so the
    // reference is still good when it is read. Copying the root index down to each part lets Text
    // find the root text without climbing the whole chain.
    paths_.push_back({kind, parent, number, above.root});
    return int32_t(paths_.size() - 1);
}

std::string StateDiff::Text(int32_t path) const {
    // A line holds at most 4095 characters: the root and the last parts are
    // enough, and a line costs the same however deep its value lies.
    constexpr int32_t kLastParts = 256;
    std::vector<int32_t> chain;
    int32_t at = path;
    // Climbs from the value towards the root, so the chain holds the deepest part first and is
    // read backwards below. It stops at the root or after kLastParts parts.
    for (; at >= 0 && paths_[size_t(at)].kind != PathNode::Root && int32_t(chain.size()) < kLastParts;
         at = paths_[size_t(at)].parent)
        chain.push_back(at);
    std::string text = roots_[size_t(paths_[size_t(paths_[size_t(path)].root)].number)];
    // The climb ended on a part that is not the root, so parts were left out. A path of 300 parts
    // gives the root text, "..." and the last 256; one of exactly 256 ends on the root and gets no
    // dots.
    if (at >= 0 && paths_[size_t(at)].kind != PathNode::Root) text += "...";
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const PathNode& node = paths_[size_t(*it)];
        switch (node.kind) {
            case PathNode::Root:
                break;
            case PathNode::Member: {
                // A slot without a name adds just the dot. For a root "varMap", a member named
                // score and element 2, the text becomes "varMap.score[2]".
                const char* member = Variable_NameOf(nullptr, node.number);
                text += '.';
                text += member != nullptr ? member : "";
                break;
            }
            case PathNode::Element:
                text += '[' + std::to_string(node.number) + ']';
                break;
            case PathNode::VarMapPart:
                text += ".varMap";
                break;
            case PathNode::Channel:
                text += ".channels[" + std::to_string(node.number) + ']';
                break;
            case PathNode::Point:
                text += ".points[" + std::to_string(node.number) + ']';
                break;
        }
    }
    return text;
}

void StateDiff::CompareStrings(int32_t index, const char* name, const char* path, const char* orig,
                               const char* rollback) {
    // Null counts as empty, so null against "" prints nothing.
    const char* a = orig != nullptr ? orig : "";
    const char* b = rollback != nullptr ? rollback : "";
    if (std::strcmp(a, b) != 0) g_pDebugConsole->Output("Instance %d (%s) diff in %s: %s %s\n", index, name, path, a, b);
}

void StateDiff::CompareInts(int32_t index, const char* name, const char* path, int32_t orig, int32_t rollback) {
    if (orig != rollback)
        g_pDebugConsole->Output("Instance %d (%s) diff in %s: %d %d\n", index, name, path, orig, rollback);
}

void StateDiff::CompareFloats(int32_t index, const char* name, const char* path, float orig, float rollback) {
    // There is no tolerance: values one rounding step apart are reported. 0.0 and -0.0 compare
    // equal, as do two infinities of the same sign.
    if (orig != rollback || std::isnan(orig) || std::isnan(rollback)) {
        g_pDebugConsole->Output("Instance %d (%s) diff in %s: %f %f\n", index, name, path, double(orig),
                                double(rollback));
    }
}

void StateDiff::Compare64(int32_t index, const char* name, const char* path, uint64_t orig, uint64_t rollback) {
    if (orig != rollback) {
        g_pDebugConsole->Output("Instance %d (%s) diff in %s: %lu %lu\n", index, name, path,
                                static_cast<unsigned long>(orig), static_cast<unsigned long>(rollback));
    }
}

void StateDiff::Drain(const Where& where, size_t base) {
    // Stopping at base rather than at an empty stack means that a comparison finishes its own
    // tasks and leaves those below it alone. The last task pushed runs first, which gives the
    // depth-first order.
    while (tasks_.size() > base) {
        Task& top = tasks_.back();
        switch (top.kind) {
            case Task::Values: {
                // Copied and popped before the step, because the step pushes new tasks: the push
                // may move the storage and leave top dangling, and the new tasks must take the
                // place of this one.
                const Task task = top;
                tasks_.pop_back();
                StepValues(where, task);
                break;
            }
            // Elements and Members tasks stay on the stack as cursors. Each turn handles one item
            // and pushes its value above the cursor, so that value is walked to its end before the
            // next item is taken.
            case Task::Elements:
                StepElements(where, top);
                break;
            case Task::Members:
                StepMembers(where, top);
                break;
            case Task::ObjectMaps: {
                const Task task = top;
                tasks_.pop_back();
                StepObjectMaps(where, task);
                break;
            }
        }
    }
}

void StateDiff::StepValues(const Where& where, const Task& task) {
    const auto* a = static_cast<const RValue*>(task.orig);
    const auto* b = static_cast<const RValue*>(task.rollback);
    // The raw kinds decide whether a line is printed, the results of RValue_Kind whether the walk
    // stops. Records that differ in the raw kind alone are reported and still have their payloads
    // compared.
    if (a->kind != b->kind) {
        const std::string path = Text(task.path);
        g_pDebugConsole->Output("Instance %d (%s) diff in kind of rvalues of %s: %d %d\n", where.index, where.name,
                                path.c_str(), int32_t(a->kind), int32_t(b->kind));
        // No payload of one kind is read as another's.
        if (RValue_Kind(a) != RValue_Kind(b)) return;
    }
    // Both looked up before either is entered: two instance values naming
    // the same live instance reach the same records on both sides.
    const bool seenA = visited_.Find(a) != nullptr;
    const bool seenB = visited_.Find(b) != nullptr;
    // Both records are marked before their contents are entered, which ends cycles. If an array's
    // element 0 holds that same array, the walk enters the array through the element once, comes
    // back to the same element record on both sides, and stops at the test below.
    if (!seenA) visited_.Insert({a, 0, 0});
    if (!seenB) visited_.Insert({b, 0, 0});
    if (seenA && seenB) return;
    // One side returned to a record it had already met while the other reached a new one, so the
    // shapes of the two graphs differ. The contents are not entered.
    if (seenA != seenB) {
        g_pDebugConsole->Output(
            "Instance %d (%s) diff in graph structure: orig instance seen: %u rollback instance seens: %u\n",
            where.index, where.name, seenA ? 1u : 0u, seenB ? 1u : 0u);
        return;
    }
    switch (RValue_Kind(a)) {
        case VALUE_REAL: {
            // Compared in single precision, so 0.1 and 0.1000000001 count as equal. The test is
            // made here as well as in CompareFloats so that the path text is built just for values
            // that differ; the other leaf kinds do the same.
            const float fa = Single(a->real), fb = Single(b->real);
            if (fa != fb || std::isnan(fa) || std::isnan(fb))
                CompareFloats(where.index, where.name, Text(task.path).c_str(), fa, fb);
            break;
        }
        case VALUE_STRING:
            if (std::strcmp(TextOf(a), TextOf(b)) != 0)
                CompareStrings(where.index, where.name, Text(task.path).c_str(), TextOf(a), TextOf(b));
            break;
        case VALUE_ARRAY:
            StepArrays(where, task.path, a, b);
            break;
        // These kinds are compared by their 64-bit payload; what a pointer or reference leads to
        // is not followed.
        case VALUE_PTR:
        case VALUE_INT64:
        case VALUE_REF:
            if (a->v64 != b->v64)
                Compare64(where.index, where.name, Text(task.path).c_str(), uint64_t(a->v64), uint64_t(b->v64));
            break;
        // These kinds carry nothing to compare, so equal kinds are enough.
        case VALUE_UNDEFINED:
        case VALUE_NULL:
        case VALUE_UNSET:  // a method's missing bound self
            break;
        case VALUE_OBJECT:
            StepObjects(where, task.path, a, b);
            break;
        case VALUE_INT32:
            if (a->v32 != b->v32) CompareInts(where.index, where.name, Text(task.path).c_str(), a->v32, b->v32);
            break;
        // A bool lives in the real field and is compared after conversion to int32, not as a
        // float.
        case VALUE_BOOL: {
            const int32_t ia = Real_TruncateToInt32(a->real), ib = Real_TruncateToInt32(b->real);
            if (ia != ib) CompareInts(where.index, where.name, Text(task.path).c_str(), ia, ib);
            break;
        }
        default:
            VM_RaiseErrorAndGoOn("Type unknown\n");
            break;
    }
}

void StateDiff::StepArrays(const Where& where, int32_t path, const RValue* orig, const RValue* rollback) {
    const ValueArray* a = orig->arr;
    const ValueArray* b = rollback->arr;
    // Two missing arrays are equal; one missing array is reported as 1 for the side that has it
    // and 0 for the other.
    if (a == nullptr && b == nullptr) return;
    if (a == nullptr || b == nullptr) {
        g_pDebugConsole->Output("Instance %d (%s) diff in %s arrays: %d %d\n", where.index, where.name,
                                Text(path).c_str(), a != nullptr ? 1 : 0, b != nullptr ? 1 : 0);
        return;
    }
    // Arrays of different length are not compared element by element: lengths 3 and 4 give one
    // line, even if the first three elements differ too.
    if (a->length != b->length) {
        g_pDebugConsole->Output("Instance %d (%s) diff in %s array lengths: %d %d\n", where.index, where.name,
                                Text(path).c_str(), a->length, b->length);
        return;
    }
    // Pushed with equal lengths only, which is why StepElements can take the original's length as
    // the bound for both sides.
    tasks_.push_back({Task::Elements, path, a, b});
}

void StateDiff::StepElements(const Where& where, Task& task) {
    const auto* a = static_cast<const ValueArray*>(task.orig);
    const auto* b = static_cast<const ValueArray*>(task.rollback);
    // An empty array ends here on its first turn, as does a cursor that has passed the last
    // element.
    if (task.origAt >= a->length) {
        tasks_.pop_back();
        return;
    }
    // The index is advanced while the reference to the task is still good; the push at the end may
    // move the stack, so task must not be touched after it.
    const int32_t k = task.origAt++;
    const int32_t path = Extend(task.path, PathNode::Element, k);
    (void)where;
    tasks_.push_back({Task::Values, path, a->items + k, b->items + k});
}

bool StateDiff::Missing(const Where& where, int32_t path, const void* orig, const void* rollback) const {
    if (orig != nullptr && rollback != nullptr) return false;
    if (orig != nullptr || rollback != nullptr) {
        g_pDebugConsole->Output("Instance %d (%s) diff in %s ojbs: %d %d\n", where.index, where.name,
                                Text(path).c_str(), orig != nullptr ? 1 : 0, rollback != nullptr ? 1 : 0);
    }
    return true;
}

void StateDiff::StepObjects(const Where& where, int32_t path, const RValue* orig, const RValue* rollback) {
    // Called directly from CompareObjects as well as from StepValues. It reads obj without
    // checking the value's kind, so both values must already be known to be objects.
    const ZQObjectBase* a = orig->obj;
    const ZQObjectBase* b = rollback->obj;
    if (Missing(where, path, a, b)) return;
    // Equal kinds are needed before the switch, which looks at the original's kind alone and casts
    // both objects by it.
    if (a->objectKind != b->objectKind) {
        g_pDebugConsole->Output("Instance %d (%s) diff in %s kind: %u %u\n", where.index, where.name,
                                Text(path).c_str(), uint32_t(a->objectKind), uint32_t(b->objectKind));
        return;
    }
    // The member maps come after the body, so they go under it on the stack.
    tasks_.push_back({Task::ObjectMaps, path, a, b});
    switch (a->objectKind) {
        // The bound self goes on top of the ObjectMaps task, so it is walked completely before the
        // method's own members.
        case OBJECT_KIND_METHOD:
            tasks_.push_back({Task::Values, path, &static_cast<const CScriptRef*>(a)->boundSelf,
                              &static_cast<const CScriptRef*>(b)->boundSelf});
            break;
        // Curves, channels and points are compared at once rather than through the stack. They
        // nest three levels at most and hold no script values here, so they cannot recurse deeply.
        // A failed dynamic_cast gives null, which the callee handles.
        case OBJECT_KIND_ANIMCURVE:
            Curves(where, path, dynamic_cast<const CAnimCurve*>(a), dynamic_cast<const CAnimCurve*>(b));
            break;
        case OBJECT_KIND_ANIMCURVE_CHANNEL:
            Channels(where, path, dynamic_cast<const CAnimCurveChannel*>(a),
                     dynamic_cast<const CAnimCurveChannel*>(b));
            break;
        case OBJECT_KIND_CURVE_POINT:
            Points(where, path, dynamic_cast<const CCurvePoint*>(a), dynamic_cast<const CCurvePoint*>(b));
            break;
        // Objects of other kinds have no body to compare here; their member maps, already pushed,
        // are the whole comparison.
        default:
            break;
    }
}

void StateDiff::StepObjectMaps(const Where& where, const Task& task) {
    const auto* a = static_cast<const ZQObjectBase*>(task.orig);
    const auto* b = static_cast<const ZQObjectBase*>(task.rollback);
    // Objects without a member map on either side have nothing more to compare. With one map
    // missing, the line shows 0x1 for the side that has it.
    if (a->members == nullptr && b->members == nullptr) return;
    if (a->members == nullptr || b->members == nullptr) {
        g_pDebugConsole->Output("Instance %d (%s) diff in %s obj varmaps: 0x%x 0x%x\n", where.index, where.name,
                                Text(task.path).c_str(), a->members != nullptr ? 1u : 0u,
                                b->members != nullptr ? 1u : 0u);
        return;
    }
    // The extra part keeps an object's members apart from the object itself: member b of an object
    // held in varMap.a is printed as varMap.a.varMap.b.
    tasks_.push_back({Task::Members, Extend(task.path, PathNode::VarMapPart, 0), a->members, b->members});
}

void StateDiff::StepMembers(const Where& where, Task& task) {
    const auto* a = static_cast<const VarMap*>(task.orig);
    const auto* b = static_cast<const VarMap*>(task.rollback);
    // Entries are paired by their order in the two tables, not looked up by id, so maps with the
    // same members in a different order show up as differing variable ids. A null map acts as an
    // empty one.
    const VarMapEntry* ea = NextOccupied(a, &task.origAt);
    const VarMapEntry* eb = NextOccupied(b, &task.rollbackAt);
    if (ea == nullptr && eb == nullptr) {
        // The pop ends the life of task, so the return has to follow directly.
        tasks_.pop_back();
        return;
    }
    if (ea == nullptr || eb == nullptr) {
        // Reported also when one map had no entry at all.
        g_pDebugConsole->Output(
            "Diff in number of hashmap elements [%d]: orig iter state: %u rollback iter state: %u\n", where.index,
            ea != nullptr ? 1u : 0u, eb != nullptr ? 1u : 0u);
        tasks_.pop_back();
        return;
    }
    // Both cursors step past their entries before the push below can move the stack, and also
    // before the id test, so a mismatched pair is not met again.
    ++task.origAt;
    ++task.rollbackAt;
    const int32_t path = Extend(task.path, PathNode::Member, ea->slot);
    // The values belong to different variables and are not compared, but the task stays on the
    // stack and the walk goes on. With slots 5, 7 against 5, 8, the values of 5 are compared and
    // then 7 and 8 are reported, under the name of 7.
    if (ea->slot != eb->slot) {
        g_pDebugConsole->Output("Instance %d (%s) diff in variable ids %s: %d %d\n", where.index, where.name,
                                Text(path).c_str(), ea->slot, eb->slot);
        return;
    }
    tasks_.push_back({Task::Values, path, ea->cell, eb->cell});
}

void StateDiff::Curves(const Where& where, int32_t path, const CAnimCurve* orig, const CAnimCurve* rollback) {
    // Unlike channels and points, a missing curve is passed over without a line, even when the
    // other side has one.
    if (orig == nullptr || rollback == nullptr) return;
    // Built up front, whether or not anything differs, because the comparisons below take finished
    // text and decide for themselves whether to print.
    const std::string text = Text(path);
    CompareStrings(where.index, where.name, text.c_str(), orig->name.value_or("").c_str(),
                   rollback->name.value_or("").c_str());
    const auto na = int32_t(orig->channels.size()), nb = int32_t(rollback->channels.size());
    CompareInts(where.index, where.name, text.c_str(), na, nb);
    CompareInts(where.index, where.name, text.c_str(), orig->loadedFromGameData ? 1 : 0,
                rollback->loadedFromGameData ? 1 : 0);
    // The count has been reported above, and the flag is compared before this return, so curves
    // with different channel counts still show a differing name and flag.
    if (na != nb) return;
    for (int32_t k = 0; k < na; ++k) {
        Channels(where, Extend(path, PathNode::Channel, k), orig->channels[size_t(k)], rollback->channels[size_t(k)]);
    }
}

void StateDiff::Channels(const Where& where, int32_t path, const CAnimCurveChannel* orig,
                         const CAnimCurveChannel* rollback) {
    // An entry of the channel list may be null; two nulls at the same index are equal.
    if (Missing(where, path, orig, rollback)) return;
    const std::string text = Text(path);
    CompareStrings(where.index, where.name, text.c_str(), orig->name.value_or("").c_str(),
                   rollback->name.value_or("").c_str());
    CompareInts(where.index, where.name, text.c_str(), orig->type, rollback->type);
    CompareInts(where.index, where.name, text.c_str(), orig->iterations, rollback->iterations);
    // The name, type and iterations have been compared by now, so a different number of points
    // leaves out the points alone.
    const auto na = int32_t(orig->points.size()), nb = int32_t(rollback->points.size());
    CompareInts(where.index, where.name, text.c_str(), na, nb);
    if (na != nb) return;
    for (int32_t k = 0; k < na; ++k) {
        Points(where, Extend(path, PathNode::Point, k), orig->points[size_t(k)], rollback->points[size_t(k)]);
    }
}

void StateDiff::Points(const Where& where, int32_t path, const CCurvePoint* orig, const CCurvePoint* rollback) {
    if (Missing(where, path, orig, rollback)) return;
    const std::string text = Text(path);
    // The two arrays must list the fields in the same order, as they are compared index by index.
    // The printed path names the point, not the field, so a changed posx and a changed value give
    // two lines with the same path, posx first.
    const float a[6] = {orig->posx, orig->value, orig->inHandleX, orig->inHandleY, orig->outHandleX, orig->outHandleY};
    const float b[6] = {rollback->posx,      rollback->value,      rollback->inHandleX,
                        rollback->inHandleY, rollback->outHandleX, rollback->outHandleY};
    for (int32_t i = 0; i < 6; ++i) CompareFloats(where.index, where.name, text.c_str(), a[i], b[i]);
}

void StateDiff::CompareVarMaps(int32_t index, const char* name, const char* path, const VarMap* orig,
                               const VarMap* rollback) {
    // The height of the stack before the first push tells Drain where this comparison's own work
    // ends; the comparisons below use it the same way.
    const size_t base = tasks_.size();
    tasks_.push_back({Task::Members, Root(path), orig, rollback});
    Drain({index, name}, base);
}

void StateDiff::CompareValues(int32_t index, const char* name, const char* path, const RValue* orig,
                              const RValue* rollback) {
    const size_t base = tasks_.size();
    // Starts with a Values task, so the two records themselves go through the visited set.
    // Comparing the same pair again before Run clears the set prints no payload differences.
    tasks_.push_back({Task::Values, Root(path), orig, rollback});
    Drain({index, name}, base);
}

void StateDiff::CompareObjects(int32_t index, const char* name, const char* path, const RValue* orig,
                               const RValue* rollback) {
    const size_t base = tasks_.size();
    // Enters the objects directly: the kinds of the two records are not checked, nor are the
    // records marked as visited. StepObjects may push nothing, and Drain then returns at once.
    StepObjects({index, name}, Root(path), orig, rollback);
    Drain({index, name}, base);
}

void StateDiff::CompareArrays(int32_t index, const char* name, const char* path, const RValue* orig,
                              const RValue* rollback) {
    const size_t base = tasks_.size();
    // As with objects, the caller must pass array values, since arr is read without a look at the
    // kind.
    StepArrays({index, name}, Root(path), orig, rollback);
    Drain({index, name}, base);
}

void StateDiff::CompareAnimCurves(int32_t index, const char* name, const char* path, const CAnimCurve* orig,
                                  const CAnimCurve* rollback) {
    // No Drain is needed here or in the two comparisons below, because the curve steps push no
    // tasks.
    Curves({index, name}, Root(path), orig, rollback);
}

void StateDiff::CompareCurveChannels(int32_t index, const char* name, const char* path,
                                     const CAnimCurveChannel* orig, const CAnimCurveChannel* rollback) {
    Channels({index, name}, Root(path), orig, rollback);
}

void StateDiff::CompareCurvePoints(int32_t index, const char* name, const char* path, const CCurvePoint* orig,
                                   const CCurvePoint* rollback) {
    Points({index, name}, Root(path), orig, rollback);
}
