// Buffers of the buffer table that a network test sends from: each holds the
// given bytes exactly (a fixed buffer of their size) and is handed out as a
// buffer reference; FreeAll gives them back.
#pragma once

#include <string>
#include <vector>

#include "runner/core/rvalue.h"
#include "runner/data/buffer.h"
#include "runner/data/buffer_table.h"

namespace socket_tests {

class TestBuffers {
public:
    RValue Make(const std::string& bytes) {
        const int32_t index = Buffer_Create(int32_t(bytes.size()), buffer_fixed, 1);
        made_.push_back(index);
        if (!bytes.empty()) Buffer_WriteBytes(index, bytes.data(), int32_t(bytes.size()));
        RValue value{};
        Buffer_SetResultReference(value, index);
        return value;
    }
    void FreeAll() {
        for (int32_t index : made_) Buffer_Free(index);
        made_.clear();
    }

private:
    std::vector<int32_t> made_;
};

}  // namespace socket_tests
