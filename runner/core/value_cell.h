// Member cells: every member of a script object lives in its own 16-byte
// value cell, so that a cell's address stays valid until the member is
// removed. Cells come from the memory manager's member-cell pool and, once
// released, wait on a recycled list for their next use.
#pragma once

#include <cstdint>

#include "runner/core/rvalue.h"

// A cell for a new member (contents unspecified; the caller initialises it).
// Main thread.
RValue* ValueCell_Alloc();
// Hands a cell whose value was already released back to the recycled list.
// Main thread.
void ValueCell_Release(RValue* cell);
// Links a released cell in front of a chain (head, tail, length) that is
// spliced onto the recycled list later. Any thread that owns the chain.
void ValueCell_ChainPush(RValue** head, RValue** tail, int64_t* length, RValue* cell);
// Splices a whole chain built with ValueCell_ChainPush onto the recycled
// list. Main thread.
void ValueCell_SpliceChain(RValue* head, RValue* tail, int64_t length);
// Bytes held in recycled cells, waiting for reuse. Any thread.
int64_t ValueCell_PoolBytes();
