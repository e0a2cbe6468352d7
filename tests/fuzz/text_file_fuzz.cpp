// Fuzz target for the text-file readers: the first byte of the input picks
// a sequence of reads (file_text_read_string, file_text_readln,
// file_text_read_real, file_text_eof, file_text_eoln), the rest is the file,
// opened with file_text_open_from_string and read until its end, then read
// on past the end with the same plan (reads there must stay inside the data).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "runner/core/log.h"
#include "runner/core/shared_string.h"
#include "runner/data/builtins_file.h"

namespace {

void DropRaise(const char*) {}

BuiltinFunction Row(const char* name) {
    for (const BuiltinRow& row : Builtins_FileRows()) {
        if (std::strcmp(row.name, name) == 0) return row.function;
    }
    return nullptr;
}

RValue Call(BuiltinFunction function, RValue* args, int argc) {
    RValue result{};
    RValue_InitUndefined(&result);
    function(result, nullptr, nullptr, argc, args);
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const BuiltinFunction open = (Core_SetRaiseErrorHook(DropRaise), Row("file_text_open_from_string"));
    static const BuiltinFunction close = Row("file_text_close");
    static const BuiltinFunction readers[] = {Row("file_text_read_string"), Row("file_text_readln"),
                                              Row("file_text_read_real"), Row("file_text_eoln")};
    static const BuiltinFunction eof = Row("file_text_eof");
    if (size < 1 || size > 1 << 16) return 0;
    const uint8_t plan = data[0];
    RValue text{};
    // The file's bytes as one string record, NUL bytes included.
    char* bytes = Value_NewStringText(&text, static_cast<int64_t>(size - 1));
    if (bytes == nullptr) return 0;
    std::memcpy(bytes, data + 1, size - 1);
    RValue id = Call(open, &text, 1);
    RValue_Free(&text);
    for (int step = 0; step < 4096; ++step) {
        RValue atEnd = Call(eof, &id, 1);
        const bool done = atEnd.real != 0;
        RValue_Free(&atEnd);
        if (done) break;
        RValue read = Call(readers[(plan >> ((step % 4) * 2)) & 3], &id, 1);
        RValue_Free(&read);
    }
    for (int step = 0; step < 8; ++step) {
        RValue read = Call(readers[(plan >> ((step % 4) * 2)) & 3], &id, 1);
        RValue_Free(&read);
    }
    RValue closed = Call(close, &id, 1);
    RValue_Free(&closed);
    return 0;
}
