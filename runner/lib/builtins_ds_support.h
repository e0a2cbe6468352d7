// What the data-structure built-in files share: handle arguments resolved to
// their records, the text-form results, the legacy flag of the read
// built-ins, and the per-family registrars that Builtins_DS_Register calls in
// the family's order.
#pragma once

#include <cstdint>

#include "runner/core/arguments.h"
#include "runner/core/rvalue.h"
#include "runner/data/ds_table.h"

class CDS_Grid;

// The record that argument position names, resolved with the existence check
// (null after the handle message).
template <typename T>
T* Ds_Arg(DsHandleTable<T>& table, int32_t kind, int argc, const RValue* args, int32_t position) {
    return table.Get(Ds_ResolveHandle(args, argc, position, kind, true));
}

// Makes result the text form a container wrote and frees the written block;
// no text (records past DS_WRITE_MAX_BYTES) raises an error naming the
// built-in.
void Ds_SetTextResult(RValue& result, char* text, const char* name);
// The legacy flag of ds_list/grid/stack/queue_read: a third argument whose
// int32 value is above 0.
bool Ds_LegacyArgument(int argc, const RValue* args);

// Family registrars, in the order Builtins_DS_Register calls them.
void Builtins_DsStack_Register();
void Builtins_DsQueue_Register();
void Builtins_DsList_Register();
void Builtins_DsMap_Register();
void Builtins_DsPriority_Register();
void Builtins_DsGrid_Register();
