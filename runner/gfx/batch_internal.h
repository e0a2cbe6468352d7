// What the batch's files share: the ring of dynamic vertex buffers and the
// batch counter. Not for use outside the batch.
#pragma once

#include <memory>
#include <vector>

#include "runner/gfx/batch.h"

// The ring: members in creation order (the walk wraps from the last to the
// first) and the member batches are appended to (-1: none).
struct BatchRing {
    std::vector<std::unique_ptr<GPUVertexBuffer>> members;
    int current = -1;
};
BatchRing& Batch_Ring();

// The static index buffer of quad batches: (0, 1, 2, 2, 3, 0) + 4q for
// every quad q a batch can hold; null without a device or when it could not
// be made (quads are then drawn as six vertices each).
GfxBuffer* Batch_QuadIndices();

// Moves the open batch's vertices out of the ring buffer it writes into
// (into the CPU array) and unmaps it; before the ring is released.
void Batch_LeaveRing();

// Size in bytes of the CPU vertex array.
size_t Batch_ArrayBytes();

// Counts one batch drawn (frozen vertex buffers count as batches too).
void Batch_CountBatch();
