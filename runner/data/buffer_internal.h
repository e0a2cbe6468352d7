// Helpers private to the buffer code: the bytes of one value of a data type,
// as the typed writes and the fills store them, and the reduction of an
// offset into a wrapping length.
#pragma once

#include <cstdint>
#include <cstring>

#include "runner/core/arguments.h"
#include "runner/data/buffer.h"

namespace buffer_detail {

// An offset brought into 0..length-1 (length above 0), negative ones counting
// back from the end.
inline uint32_t WrapOffset(int64_t offset, uint32_t length) {
    const int64_t r = offset % static_cast<int64_t>(length);
    return static_cast<uint32_t>(r < 0 ? r + length : r);
}

inline bool IsStringType(int32_t type) { return type == buffer_string || type == buffer_text; }

// The conversions of a typed write are the argument readers, so a value of
// the wrong kind raises the same message as a bad built-in argument.
inline int32_t ValueToInt32(const RValue* value) { return Arg_GetInt32(value, 1, 0); }
inline uint32_t ValueToUInt32(const RValue* value) { return Arg_GetUInt32(value, 1, 0); }
inline int64_t ValueToInt64(const RValue* value) { return Arg_GetInt64(value, 1, 0); }
inline double ValueToReal(const RValue* value) { return Arg_GetReal(value, 1, 0); }
inline float ValueToFloat(const RValue* value) { return Arg_GetFloat(value, 1, 0); }
inline bool ValueToBool(const RValue* value) { return Arg_GetBool(value, 1, 0); }

// A value encoded as the bytes of one data type. Text points into the value's
// string or into the per-frame text its conversion produced.
class EncodedValue {
public:
    EncodedValue() = default;
    EncodedValue(const EncodedValue&) = delete;
    EncodedValue& operator=(const EncodedValue&) = delete;

    // Encodes; false for an unknown type or a value without text. With
    // signedWords (the fills), buffer_u16 and buffer_u32 take the 32-bit
    // integer conversion instead of the unsigned one.
    bool Encode(int32_t type, const RValue* value, bool signedWords = false) {
        if (IsStringType(type)) return EncodeText(type, value);
        switch (type) {
            case buffer_u8:
            case buffer_s8:
                return Put8(static_cast<uint8_t>(ValueToInt32(value)));
            case buffer_u16:
                return Put16(static_cast<uint16_t>(signedWords ? static_cast<uint32_t>(ValueToInt32(value))
                                                               : ValueToUInt32(value)));
            case buffer_s16:
                return Put16(static_cast<uint16_t>(ValueToInt32(value)));
            case buffer_u32:
                return Put32(signedWords ? static_cast<uint32_t>(ValueToInt32(value)) : ValueToUInt32(value));
            case buffer_s32:
                return Put32(static_cast<uint32_t>(ValueToInt32(value)));
            case buffer_f16:
                return Put16(Float16_FromDouble(ValueToReal(value)));
            case buffer_f32: {
                const float f = ValueToFloat(value);
                uint32_t bits;
                std::memcpy(&bits, &f, sizeof bits);
                return Put32(bits);
            }
            case buffer_f64: {
                const double d = ValueToReal(value);
                uint64_t bits;
                std::memcpy(&bits, &d, sizeof bits);
                return Put64(bits);
            }
            case buffer_bool:
                return Put8(ValueToBool(value) ? 1 : 0);
            case buffer_u64:
                return Put64(static_cast<uint64_t>(ValueToInt64(value)));
            default:
                return false;
        }
    }

    const uint8_t* bytes() const { return bytes_; }
    uint32_t count() const { return count_; }

private:
    bool Put8(uint8_t v) {
        small_[0] = v;
        return Use(1);
    }
    bool Put16(uint16_t v) {
        for (int i = 0; i < 2; ++i) small_[i] = static_cast<uint8_t>(v >> (8 * i));
        return Use(2);
    }
    bool Put32(uint32_t v) {
        for (int i = 0; i < 4; ++i) small_[i] = static_cast<uint8_t>(v >> (8 * i));
        return Use(4);
    }
    bool Put64(uint64_t v) {
        for (int i = 0; i < 8; ++i) small_[i] = static_cast<uint8_t>(v >> (8 * i));
        return Use(8);
    }
    bool Use(uint32_t n) {
        bytes_ = small_;
        count_ = n;
        return true;
    }

    bool EncodeText(int32_t type, const RValue* value) {
        const char* text = Arg_GetString(value, 1, 0);
        if (!text) return false;
        // The stored text ends at its first NUL, as every reader will see it.
        const size_t length = std::strlen(text);
        if (length + 1 > BUFFER_MAX_SIZE) return false;
        bytes_ = reinterpret_cast<const uint8_t*>(text);
        count_ = static_cast<uint32_t>(length) + (type == buffer_string ? 1 : 0);
        return true;
    }

    uint8_t small_[8] = {};
    const uint8_t* bytes_ = nullptr;
    uint32_t count_ = 0;
};

}  // namespace buffer_detail
