// Small helpers shared by the buffer tests: owned script values and byte
// views of a buffer's data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runner/core/rvalue.h"
#include "runner/core/shared_string.h"
#include "runner/data/buffer.h"

namespace buffer_test {

// A script value released when the test leaves its scope.
struct TestValue {
    RValue v;
    TestValue() {
        v.flags = 0;
        RValue_InitUndefined(&v);
    }
    TestValue(const TestValue&) = delete;
    TestValue& operator=(const TestValue&) = delete;
    ~TestValue() { RValue_Free(&v); }
    RValue* p() { return &v; }
    uint32_t kind() const { return RValue_Kind(&v); }
    std::string text() const { return v.str && v.str->text ? v.str->text : ""; }
};

inline void SetReal(TestValue& value, double real) { RValue_AssignReal(&value.v, real); }
inline void SetInt64(TestValue& value, int64_t number) { RValue_AssignInt64(&value.v, number); }
inline void SetInt32(TestValue& value, int32_t number) {
    RValue_Free(&value.v);
    RValue_InitInt32(&value.v, number);
}
inline void SetBool(TestValue& value, bool flag) { RValue_AssignBool(&value.v, flag); }
inline void SetText(TestValue& value, const char* text) { Value_SetString(&value.v, text); }

// count data bytes of the buffer from offset.
inline std::vector<uint8_t> Bytes(const IBuffer& buffer, uint32_t offset, uint32_t count) {
    return std::vector<uint8_t>(buffer.data + offset, buffer.data + offset + count);
}

// The number a value holds (real, bool, int32 or int64), for comparisons.
inline double NumberOf(const RValue& value) {
    switch (RValue_Kind(&value)) {
        case VALUE_INT32:
            return value.v32;
        case VALUE_INT64:
            return static_cast<double>(value.v64);
        default:
            return value.real;
    }
}

}  // namespace buffer_test
