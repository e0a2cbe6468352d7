// Deep copies of script values: variable_clone with its memo of values
// already cloned (so shared and self-containing structures stay so in the
// copy), the rebinding of methods to the clones of the structs they were
// bound to, and the member copy used by instance copying. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "runner/core/rvalue.h"
#include "runner/vm/function_registry.h"

struct CInstance;
struct ObjectHashSet;
struct ZQObjectBase;

// Depth of variable_clone when the script gives none.
constexpr int32_t VARIABLE_CLONE_DEFAULT_DEPTH = 128;

// Map from a source value to its clone within one top-level clone: keyed by
// RValue_Hash, equal when RValue_Compare (runtime epsilon) gives 0. Holds
// bit copies: the source and the clone are kept alive by their structures.
class CloneMemo {
public:
    CloneMemo();
    // The clone remembered for a source, or null.
    const RValue* Find(const RValue* source) const;
    // Remembers the clone of a source (a later pair for an equal source wins).
    void Insert(const RValue* source, const RValue* clone);
    // Forgets every pair and goes back to 8 buckets.
    void Clear();
    int32_t Count() const { return count_; }

private:
    struct Entry {
        uint64_t hash;
        RValue source;
        RValue clone;
    };
    void Grow();

    std::vector<std::vector<Entry>> buckets_;
    int32_t count_ = 0;
};

// The memo of the running top-level clone.
CloneMemo& CloneMemo_Current();

// The recursive clone of source into result (released first where it is
// replaced): a counted copy for plain kinds and below depth 0, new arrays,
// structs and methods otherwise, with their elements and members cloned at
// depth - 1. Enters (old object, new object) into oldToNew.
void variable_clone(RValue* result, CInstance* self, CInstance* other, const RValue* source,
                    int32_t depth, ObjectHashSet* oldToNew);
// Rebinds the methods found in value (down to depth) whose bound self was
// cloned to that clone. Only objects that the clone made are walked into:
// structures it shares with the source are never changed.
void Fixup_Scriptrefs(RValue* value, int32_t depth, ObjectHashSet* oldToNew,
                      ObjectHashSet* visited);
// Copies every member of source into destination as clones of the given
// depth (instance copying uses 1); cells come from allocator. Built-in
// instance variables of an instance destination go through their setters.
void Struct_CopyMembers(ZQObjectBase* destination, ZQObjectBase* source, int32_t depth,
                        RValue* (*allocator)());

// Sets every member of source on the instance (built-in variables through
// their setters). A method bound to source arrives as a copy bound to the
// instance; source keeps its own methods as they were, so that one struct
// can give its values to many instances.
void Instance_RebindStructMethods(CInstance* instance, ZQObjectBase* source);
// The same onto any object: a struct receives the variables of another, its
// methods bound to the source bound to it.
void Struct_RebindMethodsInto(ZQObjectBase* destination, ZQObjectBase* source);

// variable_clone(value [, depth]): depth 128 when not given, else at least 0.
void F_VariableClone(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
