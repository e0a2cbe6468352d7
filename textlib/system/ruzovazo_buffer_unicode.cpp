// The UTF-8 codec over the runtime's byte buffers: one code point read at
// the buffer's position, peeked at an offset, or written at the position,
// every byte through the buffer built-ins as an unsigned byte. Only the lead
// byte is tested; the bytes after it give their low six bits whatever their
// top bits hold, so nothing is validated (overlong forms decode to what they
// carry). Reading past the data fails as the buffer built-ins fail.
#include <cstdint>

#include "runner/core/value_convert.h"
#include "runner/core/value_ops.h"
#include "textlib/textlib.h"

VNL_FUNC(buffer_peek);
VNL_FUNC(buffer_read);
VNL_FUNC(buffer_write);

namespace {

constexpr int32_t kBufferU8 = 1;

// A byte as a bit operation takes it: undefined (a peek outside the buffer)
// and other non-numbers raise the runtime's error here.
int64_t Bits(const vnl::Value& byte) { return RValue_ToInt64(byte.Raw()); }

// Decodes one code point, next(i) giving byte i of the sequence.
template <typename Next>
double Decode(Next&& next) {
    const int64_t b0 = Bits(next(0));
    if ((b0 & 0xE0) == 0xC0) {
        return double(((b0 & 0x1F) << 6) + (Bits(next(1)) & 0x3F));
    }
    if ((b0 & 0xF0) == 0xE0) {
        const int64_t b1 = Bits(next(1));
        const int64_t b2 = Bits(next(2));
        return double(((b0 & 0x0F) << 12) + ((b1 & 0x3F) << 6) + (b2 & 0x3F));
    }
    if ((b0 & 0xF8) == 0xF0) {
        const int64_t b1 = Bits(next(1));
        const int64_t b2 = Bits(next(2));
        const int64_t b3 = Bits(next(3));
        return double(((b0 & 0x07) << 18) + ((b1 & 0x3F) << 12) + ((b2 & 0x3F) << 6) + (b3 & 0x3F));
    }
    return double(b0);
}

}  // namespace

// function __ruzovazo_buffer_read_unicode(buffer): the code point at the
// position, which moves past its 1 to 4 bytes.
RValue* vnl_Script___ruzovazo_buffer_read_unicode(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                  RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_buffer_read_unicode", self, other, result, argc, argv);
    const vnl::Value buffer = f.Arg(0);
    f.Line(1);
    const double value = Decode([&](int32_t) { return vnl::Call(f, vnl_fn_buffer_read, buffer, kBufferU8); });
    return f.Return(value);
}

// function __ruzovazo_buffer_peek_unicode(buffer, offset): the code point
// whose bytes start at offset; the position stays.
RValue* vnl_Script___ruzovazo_buffer_peek_unicode(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                  RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_buffer_peek_unicode", self, other, result, argc, argv);
    const vnl::Value buffer = f.Arg(0);
    const vnl::Value offset = f.Arg(1);
    f.Line(1);
    const double value = Decode([&](int32_t i) {
        vnl::Value at = offset;
        if (i > 0) at = vnl::Value::Adopt(RValue_AddInt(offset.Raw(), i));
        return vnl::Call(f, vnl_fn_buffer_peek, buffer, at, kBufferU8);
    });
    return f.Return(value);
}

// function __ruzovazo_buffer_write_unicode(buffer, code_point): 1 to 4 bytes
// at the position, lead byte first; nothing above 1114111 or for undefined.
RValue* vnl_Script___ruzovazo_buffer_write_unicode(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                   RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_buffer_write_unicode", self, other, result, argc, argv);
    const vnl::Value buffer = f.Arg(0);
    const vnl::Value code = f.Arg(1);
    if (code.IsUndefined()) return f.Return();
    const double real = code.Real();
    const auto put = [&](int64_t byte) { vnl::Call(f, vnl_fn_buffer_write, buffer, kBufferU8, double(byte)); };
    f.Line(1);
    if (real <= 127) {
        vnl::Call(f, vnl_fn_buffer_write, buffer, kBufferU8, code);
        return f.Return();
    }
    // Past the one-byte branch the value lies in (127, 1114111] when written.
    if (!(real <= 1114111)) return f.Return();
    const int64_t value = Real_TruncateToInt64(real);
    f.Line(2);
    if (real <= 2047) {
        put(0xC0 + ((value >> 6) & 0x1F));
        put(0x80 + (value & 0x3F));
    } else if (real <= 65535) {
        put(0xE0 + ((value >> 12) & 0x0F));
        put(0x80 + ((value >> 6) & 0x3F));
        put(0x80 + (value & 0x3F));
    } else {
        put(0xF0 + ((value >> 18) & 0x07));
        put(0x80 + ((value >> 12) & 0x3F));
        put(0x80 + ((value >> 6) & 0x3F));
        put(0x80 + (value & 0x3F));
    }
    return f.Return();
}
