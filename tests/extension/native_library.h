// What the tests that run the test library in the real start-up share: the
// library's own functions read through the loader the runner uses, the run
// started from the folder that holds it, and argument values made from
// numbers and texts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dl/posix/posix_dl.h"
#include "runner/app/test_harness.h"
#include "runner/core/rvalue.h"
#include "runner/core/shared_string.h"
#include "runner/vm/console.h"

namespace native_library {

// The test library opened by the test itself, before start-up loads it:
// both get the one copy of the library, so the test reads the counters and
// records the runner's calls left there.
struct Library {
    void* module = nullptr;
    // Copies the built library into folder as "libextest.so" and opens it.
    bool Place(const std::string& folder, const char* built) {
        std::filesystem::copy_file(built, folder + "libextest.so");
        module = PosixDl_Calls().open((folder + "libextest.so").c_str());
        return module != nullptr;
    }
    void Close() {
        if (module != nullptr) PosixDl_Calls().close(module);
        module = nullptr;
    }
    template <typename F>
    F Get(const char* name) const {
        return reinterpret_cast<F>(PosixDl_Calls().symbol(module, name));
    }
    int Calls() const { return Get<int (*)()>("ext_calls")(); }
};

// Writes the game data into the folder as "game.win" (beside the library)
// and starts the run on it with the arguments, the consoles' text going to
// sink; false when it did not start.
inline bool StartInFolder(RunnerHarness& harness, const std::string& folder, const std::vector<uint8_t>& bytes,
                          const char* arguments, ConsoleTextHook sink) {
    std::ofstream(folder + "game.win", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    Console_SetStdoutSink(sink);
    HarnessOptions options;
    options.gameDataPath = folder + "game.win";
    options.arguments = arguments;
    return harness.Start(options);
}

inline RValue Str(const char* text) {
    RValue value{};
    RValue_InitUndefined(&value);
    Value_SetString(&value, text);
    return value;
}

inline RValue Real(double number) { return RValue_MakeReal(number); }

}  // namespace native_library
