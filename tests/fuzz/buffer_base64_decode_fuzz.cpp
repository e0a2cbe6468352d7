// Fuzz target for buffer_base64_decode input: the text (from the third byte
// on, up to the first NUL) is decoded into a new empty grow buffer, as the
// built-in does, and into a buffer whose kind, size and destination offset
// the first two bytes pick. The grow buffer must hold exactly the decoded
// length, and encoding its bytes and decoding that again gives them back.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "runner/core/base64.h"
#include "runner/core/gc.h"
#include "runner/core/log.h"
#include "runner/core/shared_string.h"
#include "runner/data/buffer.h"

namespace {

void Quiet(const char*) {}

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

void CheckInvariants(const IBuffer& buffer) {
    Check(buffer.usedSize <= buffer.size);
    Check(buffer.size == 0 || buffer.data != nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (Core_SetPrintHooks(Quiet, Quiet), true);
    (void)quiet;
    if (size < 2 || size > 1 << 16) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    const char* chars = text.c_str();

    Buffer_Standard fresh;
    const int32_t decoded = Base64_DecodedLength(chars);
    const bool any = fresh.Base64Decode(chars, 0, -1);
    Check(any == (decoded > 0));
    Check(fresh.size == static_cast<uint32_t>(any ? decoded : 0));
    CheckInvariants(fresh);
    if (any) {
        RValue encoded;
        encoded.flags = 0;
        RValue_InitUndefined(&encoded);
        fresh.Base64Encode(&encoded, 0, -1);
        Check(RValue_Kind(&encoded) == VALUE_STRING && encoded.str && encoded.str->text);
        Buffer_Standard again;
        Check(again.Base64Decode(encoded.str->text, 0, -1));
        Check(again.size == fresh.size && std::memcmp(again.data, fresh.data, fresh.size) == 0);
        RValue_Free(&encoded);
    }

    const uint32_t kind = data[0] % 5;
    const int32_t offset = static_cast<int8_t>(data[1]);
    Buffer_Standard target(data[1] & 0x3F, kind == buffer_fast ? buffer_wrap : kind, 1);
    target.Base64Decode(chars, offset, data[0] >> 4 == 0 ? -1 : data[0] >> 4);
    CheckInvariants(target);
    GC_CollectAll();
    Nursery_Reset();
    return 0;
}
