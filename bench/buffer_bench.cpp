// Typed buffer writes and reads of u8, s32 and f32: through the buffer_write
// and buffer_read built-ins (argument checks and the table look-up included)
// and through IBuffer::Write and IBuffer::Read directly, values per second;
// and the buffer_md5, buffer_sha1 and buffer_crc32 digests of 1 MiB and
// buffer_copy of 64 KiB through their built-ins, bytes per second. All work
// stays on the calling thread.
#include <benchmark/benchmark.h>

#include <cstring>

#include "runner/core/reference.h"
#include "runner/data/buffer.h"
#include "runner/data/buffer_table.h"

namespace {

constexpr int32_t kValues = 4096;

BuiltinFunction Builtin(const char* name) {
    for (auto rows : {Builtins_BufferRows(), Builtins_BufferTransformRows()}) {
        for (const BuiltinRow& row : rows) {
            if (std::strcmp(row.name, name) == 0) return row.function;
        }
    }
    return nullptr;
}

RValue BufferArgument(int32_t index) {
    RValue v;
    v.v64 = RValue_MakeRef(REF_BUFFER, static_cast<uint32_t>(index));
    v.kind = VALUE_REF;
    return v;
}

// A fixed buffer that holds kValues values of the type.
int32_t MakeBuffer(int32_t type) {
    return Buffer_Create(kValues * Buffer_DataTypeSize(type), buffer_fixed, 1);
}

// Calls a buffer built-in kValues times a pass on a fixed buffer of the
// type: buffer_write of 7 (three arguments) or buffer_read (two).
void RunBuiltin(benchmark::State& state, const char* name, int32_t type, int argc) {
    const int32_t index = MakeBuffer(type);
    const BuiltinFunction function = Builtin(name);
    RValue args[3];
    args[0].v64 = RValue_MakeRef(REF_BUFFER, static_cast<uint32_t>(index));
    args[0].kind = VALUE_REF;
    RValue_InitReal(&args[1], type);
    RValue_InitReal(&args[2], 7.0);
    RValue result;
    IBuffer* buffer = Buffer_FromIndex(index);
    for (auto _ : state) {
        buffer->position = 0;
        for (int32_t i = 0; i < kValues; ++i) {
            RValue_InitUndefined(&result);
            function(result, nullptr, nullptr, argc, args);
        }
        benchmark::DoNotOptimize(result.v64);
    }
    state.SetItemsProcessed(state.iterations() * kValues);
    Buffer_Free(index);
}

void BM_BuiltinWrite(benchmark::State& state, int32_t type) { RunBuiltin(state, "buffer_write", type, 3); }
void BM_BuiltinRead(benchmark::State& state, int32_t type) { RunBuiltin(state, "buffer_read", type, 2); }

void BM_DirectWrite(benchmark::State& state, int32_t type) {
    Buffer_Standard buffer(kValues * Buffer_DataTypeSize(type), buffer_fixed, 1);
    const RValue value = RValue_MakeReal(7.0);
    for (auto _ : state) {
        buffer.position = 0;
        int32_t code = 0;
        for (int32_t i = 0; i < kValues; ++i) code |= buffer.Write(type, &value);
        benchmark::DoNotOptimize(code);
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}

void BM_DirectRead(benchmark::State& state, int32_t type) {
    Buffer_Standard buffer(kValues * Buffer_DataTypeSize(type), buffer_fixed, 1);
    RValue out;
    for (auto _ : state) {
        buffer.position = 0;
        for (int32_t i = 0; i < kValues; ++i) {
            RValue_InitUndefined(&out);
            buffer.Read(type, &out);
        }
        benchmark::DoNotOptimize(out.v64);
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}

// A digest built-in (buffer, 0, -1) over a fixed buffer of 1 MiB of
// varied bytes.
void BM_Digest(benchmark::State& state, const char* name) {
    constexpr int32_t kBytes = 1 << 20;
    const int32_t index = Buffer_Create(kBytes, buffer_fixed, 1);
    IBuffer* buffer = Buffer_FromIndex(index);
    for (int32_t i = 0; i < kBytes; ++i) buffer->data[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
    buffer->usedSize = kBytes;
    const BuiltinFunction function = Builtin(name);
    RValue args[3] = {BufferArgument(index), RValue_MakeReal(0), RValue_MakeReal(-1)};
    for (auto _ : state) {
        RValue result;
        RValue_InitUndefined(&result);
        function(result, nullptr, nullptr, 3, args);
        benchmark::DoNotOptimize(result.v64);
        RValue_Free(&result);
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
    Buffer_Free(index);
}

// buffer_copy of 64 KiB from a fixed buffer into a grow buffer that already
// holds them (no growth in the loop).
void BM_Copy64KiB(benchmark::State& state) {
    constexpr int32_t kBytes = 64 * 1024;
    const int32_t source = Buffer_Create(kBytes, buffer_fixed, 1);
    Buffer_FromIndex(source)->usedSize = kBytes;
    const int32_t destination = Buffer_Create(kBytes, buffer_grow, 1);
    const BuiltinFunction function = Builtin("buffer_copy");
    RValue args[5] = {BufferArgument(source), RValue_MakeReal(0), RValue_MakeReal(kBytes),
                      BufferArgument(destination), RValue_MakeReal(0)};
    for (auto _ : state) {
        RValue result;
        RValue_InitUndefined(&result);
        function(result, nullptr, nullptr, 5, args);
        benchmark::DoNotOptimize(Buffer_FromIndex(destination)->data);
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
    Buffer_Free(source);
    Buffer_Free(destination);
}

}  // namespace

BENCHMARK_CAPTURE(BM_Digest, md5_1MiB, "buffer_md5");
BENCHMARK_CAPTURE(BM_Digest, sha1_1MiB, "buffer_sha1");
BENCHMARK_CAPTURE(BM_Digest, crc32_1MiB, "buffer_crc32");
BENCHMARK(BM_Copy64KiB);
BENCHMARK_CAPTURE(BM_BuiltinWrite, u8, buffer_u8);
BENCHMARK_CAPTURE(BM_BuiltinWrite, s32, buffer_s32);
BENCHMARK_CAPTURE(BM_BuiltinWrite, f32, buffer_f32);
BENCHMARK_CAPTURE(BM_BuiltinRead, u8, buffer_u8);
BENCHMARK_CAPTURE(BM_BuiltinRead, s32, buffer_s32);
BENCHMARK_CAPTURE(BM_BuiltinRead, f32, buffer_f32);
BENCHMARK_CAPTURE(BM_DirectWrite, u8, buffer_u8);
BENCHMARK_CAPTURE(BM_DirectWrite, s32, buffer_s32);
BENCHMARK_CAPTURE(BM_DirectWrite, f32, buffer_f32);
BENCHMARK_CAPTURE(BM_DirectRead, u8, buffer_u8);
BENCHMARK_CAPTURE(BM_DirectRead, s32, buffer_s32);
BENCHMARK_CAPTURE(BM_DirectRead, f32, buffer_f32);
