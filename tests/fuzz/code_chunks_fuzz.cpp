// Fuzz target for the byte-code chunks: the first byte is the data format
// version, the rest a game-data container whose CODE, VARI and FUNC chunks
// go to their readers as start-up reads them (the CODE pre-scan with the
// native-build flag cleared, VARI, FUNC's patching, the CODE fix-up). Every
// entry that loads is then bound to a code entry and its buffer prepared,
// with errors suppressed, so that what the readers accept is safe to run.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "runner/core/rvalue.h"
#include "runner/gamedata/game_code.h"
#include "runner/gamedata/game_data_file.h"
#include "runner/vm/byte_code_source.h"
#include "runner/vm/code.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/vm_buffer.h"
#include "runner/vm/vm_error.h"
#include "runner/vm/vm_exec.h"
#include "tests/fuzz/fuzz_chunk_walk.h"

namespace {

void Nothing(RValue&, CInstance*, CInstance*, int, RValue*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    Fuzz_Quiet();
    static const bool registered = [] {
        Function_Add("abs", Nothing, 1);
        Function_Add("game_end", Nothing, -1);
        return true;
    }();
    (void)registered;
    // A block of exactly the file's size, so that a stray read is seen; the
    // readers patch it as they patch the loaded data.
    std::vector<uint8_t> bytes(data + 1, data + size);
    GameDataFile file(bytes.data(), bytes.size());
    file.version = data[0];
    const uint8_t* code = nullptr;
    const uint8_t* variables = nullptr;
    const uint8_t* functions = nullptr;
    uint32_t codeSize = 0, variablesSize = 0, functionsSize = 0;
    Fuzz_ChunkWalk(bytes.data(), bytes.size(), [&](const uint8_t* tag, const uint8_t* chunk, uint32_t chunkSize) {
        if (Fuzz_IsTag(tag, "CODE")) code = chunk, codeSize = chunkSize;
        if (Fuzz_IsTag(tag, "VARI")) variables = chunk, variablesSize = chunkSize;
        if (Fuzz_IsTag(tag, "FUNC")) functions = chunk, functionsSize = chunkSize;
        return true;
    });
    VM_SetNativeBuild(false);
    g_VMErrorState.suppressed = true;
    Code_Variable_Init(0, 0, 0);
    bool ok = true;
    if (code) ok = GameFile_PreScanCODE(code, codeSize, file);
    if (ok && variables) ok = VARI_Load(variables, variablesSize, file);
    if (ok && functions) ok = GameFile_LoadFUNC(functions, functionsSize, file);
    if (ok && code) ok = GameFile_FixUpCODE(code, codeSize, file);
    if (ok && ByteCode_Source()) {
        const uint32_t count = ByteCode_Source()->count;
        for (uint32_t i = 0; i < count && i < 4096; ++i) {
            CCode entry(int32_t(i), 0);
            if (entry.byteCode) VMBuffer_EntryHandler(entry.byteCode, entry.entryOffset, entry.name);
        }
    }
    GameFile_ForgetCode();
    Code_Variable_Free();
    g_VMErrorState = VMErrorState{};
    VM_SetNativeBuild(true);
    return 0;
}
