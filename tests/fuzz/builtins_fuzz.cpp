// Fuzz target over every registered built-in: the runner is started in
// process (the harness, the null window and graphics device, a game of one
// room with one instance) and the input is decoded into calls of built-ins
// chosen from the registry, with argument lists of hostile values. A raised
// runtime error is a correct answer; a sanitizer report, a crash, an
// allocation past the limit or a hang is a finding.
//
// After the calls one frame runs, so the work they left for the frame
// (destroyed instances, room changes, timers) runs too. A run of the runner
// serves up to kInputsPerRun inputs (a start costs as much as hundreds of
// inputs); a finding that needs the leftovers of earlier inputs shows with
// libFuzzer's -runs over the crash's neighbours, most replay alone.
//
// Built-ins that would end the game, leave the save area or reach the
// network are only called in forms that cannot (see builtins_fuzz_guard.h).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "runner/app/run_frame.h"
#include "runner/app/test_harness.h"
#include "runner/core/instance_ids.h"
#include "runner/core/log.h"
#include "runner/core/rvalue.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_convert.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/rollback_state.h"
#include "runner/vm/vm_error.h"
#include "runner/vm/vnl_exception.h"
#include "tests/fuzz/builtins_fuzz_guard.h"
#include "tests/fuzz/fuzz_home.h"
#include "tests/fuzz/fuzz_run.h"
#include "tests/support/one_room_game.h"

namespace {

// At most this many calls per input, and arguments per call.
constexpr int32_t kMaxCalls = 48;
constexpr int32_t kMaxArguments = 16;
// Results kept as handles for later calls of the same input.
constexpr int32_t kHandleSlots = 8;
constexpr int32_t kInputsPerRun = 200;

void DropLog(LogLevel, const char*, const char*, void*) {}

// BUILTINS_FUZZ_TRACE=1 names each call on standard error before it is made
// (to find the call an input hangs or fails in).
bool Trace() {
    static const bool trace = std::getenv("BUILTINS_FUZZ_TRACE") != nullptr;
    return trace;
}

const std::vector<uint8_t>& GameData() {
    static const std::vector<uint8_t> bytes = [] {
        databuild::ObjectDescription object;
        object.name = "obj_fuzz";
        databuild::Description game = OneRoomGame({object});
        game.header->folderName = std::string("builtins_fuzz");
        return databuild::Build(game);
    }();
    return bytes;
}

// The instance the calls run in: the room's own, or after it went (destroyed,
// or the room changed) another instance of the object, made when none is left.
CInstance* BuiltinsFuzz_Self() {
    static int32_t id = 100001;
    if (CInstance* self = Instance_FindById(id)) return self;
    try {
        RValue found = BuiltinsFuzz_Call("instance_find", {RValue_MakeReal(0), RValue_MakeReal(0)});
        if (RValue_Kind(&found) != VALUE_REF && RValue_Kind(&found) != VALUE_REAL) {
            RValue_Free(&found);
            found = BuiltinsFuzz_Call("instance_create_depth",
                                      {RValue_MakeReal(0), RValue_MakeReal(0), RValue_MakeReal(0), RValue_MakeReal(0)});
        }
        id = int32_t(RValue_ToInt64(&found));
        RValue_Free(&found);
    } catch (const ScriptException&) {
        return nullptr;
    }
    return Instance_FindById(id);
}

// Reads the input front to back; past its end every read gives 0.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Done() const { return at_ >= size_; }
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint16_t Word() { return uint16_t(Byte() | (Byte() << 8)); }
    double Real() {
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits |= uint64_t(Byte()) << (8 * i);
        double real;
        std::memcpy(&real, &bits, sizeof real);
        return real;
    }
    std::string Text(size_t length) {
        std::string text;
        while (text.size() < length && !Done()) text.push_back(char(Byte()));
        return text;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

class Session {
public:
    Session(Reader& in, RunnerHarness& harness) : in_(in), harness_(harness) {
        for (RValue& handle : handles_) RValue_InitReal(&handle, -1.0);
    }
    ~Session() {
        for (RValue& handle : handles_) RValue_Free(&handle);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void Run() {
        const int32_t count = Function_Count();
        for (int32_t call = 0; call < kMaxCalls && !in_.Done(); ++call) {
            const int32_t index = in_.Word() % count;
            const char* name = nullptr;
            BuiltinFunction function = nullptr;
            int32_t argc = 0;
            if (!Function_GetInfo(index, &name, &function, &argc) || function == nullptr) continue;
            // Mostly the registered count; any count now and then, as
            // script_execute may pass.
            const uint8_t shape = in_.Byte();
            int32_t given = argc >= 0 && (shape & 0x80) == 0 ? argc : shape % (kMaxArguments + 1);
            if (given > kMaxArguments) given = kMaxArguments;
            std::vector<RValue> args(static_cast<size_t>(given));
            for (size_t i = 0; i < args.size(); ++i) {
                Argument(&args[i]);
                const std::string root = "fuzz_argument_" + std::to_string(i);
                BuiltinsFuzz_Root(root.c_str(), &args[i]);
            }
            if (Trace()) std::fprintf(stderr, "call %s (%d arguments)\n", name, given);
            Call(function, argc, args, call);
            for (RValue& arg : args) RValue_Free(&arg);
            if (!Running()) {
                if (Trace()) std::fprintf(stderr, "the game ended in %s\n", name);
                return;
            }
        }
    }

    bool Running() const { return harness_.Running() && BuiltinsFuzz_Self() != nullptr; }

private:
    // Calls as the registry dispatches a script's call: fewer values than the
    // registered count are padded with undefined.
    void Call(BuiltinFunction function, int32_t registered, std::vector<RValue>& args, int32_t call) {
        RValue result{};
        RValue_InitUndefined(&result);
        CInstance* self = BuiltinsFuzz_Self();
        try {
            Function_Invoke(function, registered, result, self, self, int32_t(args.size()),
                            args.empty() ? nullptr : args.data());
        } catch (const ScriptException&) {
            // A runtime error is a correct answer.
        }
        RValue& slot = handles_[call % kHandleSlots];
        RValue_Free(&slot);
        slot = result;
        const std::string root = "fuzz_handle_" + std::to_string(call % kHandleSlots);
        BuiltinsFuzz_Root(root.c_str(), &slot);
    }

    // One argument, its kind from the next byte.
    void Argument(RValue* arg) {
        const uint8_t kind = in_.Byte();
        switch (kind % 32) {
            case 0: RValue_InitReal(arg, __builtin_nan("")); break;
            case 1: RValue_InitReal(arg, __builtin_inf()); break;
            case 2: RValue_InitReal(arg, -__builtin_inf()); break;
            case 3: RValue_InitReal(arg, 1e18); break;
            case 4: RValue_InitReal(arg, -1e18); break;
            case 5: RValue_InitReal(arg, 2147483647.0); break;
            case 6: RValue_InitReal(arg, -2147483648.0); break;
            case 7: RValue_InitReal(arg, 2147483648.0); break;
            case 8: RValue_InitReal(arg, 9223372036854775807.0); break;
            case 9: RValue_InitReal(arg, -9223372036854775808.0); break;
            case 10: RValue_InitInt64(arg, INT64_MAX); break;
            case 11: RValue_InitInt64(arg, INT64_MIN); break;
            case 12: RValue_InitInt32(arg, INT32_MIN); break;
            case 13: RValue_InitReal(arg, -1.0); break;
            case 14: RValue_InitReal(arg, 0.0); break;
            case 15: RValue_InitReal(arg, 0.5); break;
            case 16: RValue_InitReal(arg, -0.5); break;
            case 17: RValue_InitReal(arg, 1e-300); break;
            case 18: RValue_InitReal(arg, double(int8_t(in_.Byte()))); break;
            case 19: RValue_InitReal(arg, double(in_.Word())); break;
            case 20: RValue_InitReal(arg, in_.Real()); break;
            case 21: Value_SetString(arg, ""); break;
            case 22: Value_SetString(arg, std::string(size_t(in_.Byte()) * 64 + 1, 'a').c_str()); break;
            case 23: Value_SetString(arg, in_.Text(in_.Byte() % 48).c_str()); break;
            case 24: RValue_InitUndefined(arg); break;
            case 25: RValue_InitBool(arg, (in_.Byte() & 1) != 0); break;
            case 26: BuiltinsFuzz_MakeArray(arg, in_.Byte()); break;
            case 27: BuiltinsFuzz_MakeStruct(arg); break;
            case 28:
            case 29:
            case 30: {
                // A value an earlier call gave back (a handle, a struct, ...).
                RValue_InitUndefined(arg);
                RValue_Assign(arg, &handles_[in_.Byte() % kHandleSlots]);
                break;
            }
            default: RValue_InitReal(arg, double(kind >> 5)); break;
        }
    }

    Reader& in_;
    RunnerHarness& harness_;
    RValue handles_[kHandleSlots];
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        FuzzHome_PointAtTempFolder("vandrel_builtins_fuzz");
        Log_SetSink(&DropLog, nullptr);
        // show_debug_message and the start-up listing write to standard
        // output; the fuzzer reports on standard error.
        if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
        return true;
    }();
    (void)ready;
    if (size < 2 || size > 4096) return 0;

    // One run serves a batch of inputs; it is started afresh when the game
    // ended or lost its instance, and after kInputsPerRun inputs, so that
    // what the calls leave behind stays bounded.
    static const FuzzRunSetup setup = [] {
        FuzzRunSetup s;
        s.options.gameData = GameData();
        s.options.nullGraphics = false;
        s.inputsPerRun = kInputsPerRun;
        s.stillOfUse = [] { return BuiltinsFuzz_Self() != nullptr; };
        s.started = [](RunnerHarness&) {
            // The game has no code, so its variable-name tables were never
            // made; made empty here, runtime errors are thrown to the calling
            // code as in a game with scripts, instead of ending the game.
            if (!Code_Variable_TablesReady()) Code_Variable_Init(0, 0, 0);
            BuiltinsFuzz_InstallGuards();
            if (Trace()) std::fprintf(stderr, "registry of %d names\n", Function_Count());
        };
        return s;
    }();
    RunnerHarness* harness = &FuzzRun_Harness(setup);
    {
        const FuzzRunInput input;
        bool running = false;
        {
            Reader in(data, size);
            Session session(in, *harness);
            session.Run();
            running = session.Running();
        }
        // The values the calls gave back are released first: like compiled
        // code, the target holds no value across a frame, whose collector step
        // may free what only the target still pointed at.
        if (running) harness->StepFrames(1);
        // A rollback game an input made is left, and reset by the next frame
        // step, so that the next input starts from the ordinary frame step.
        if (running && harness->Running() && (Run_HasFrameStepOverride() || g_RollbackState.running)) {
            int32_t index = -1;
            const char* name = nullptr;
            BuiltinFunction leave = nullptr;
            int32_t argc = 0;
            if (Function_FindByName("rollback_leave_game", &index) && Function_GetInfo(index, &name, &leave, &argc)) {
                RValue result{};
                RValue_InitUndefined(&result);
                leave(result, nullptr, nullptr, 0, nullptr);
            }
            harness->StepFrames(1);
        }
    }
    if (Trace() && !harness->Running()) {
        std::fprintf(stderr, "the game ended in the frame: %s\n", VM_LastErrorText().c_str());
    }
    return 0;
}
