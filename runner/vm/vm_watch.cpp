// The debugger's compiled expressions: reading and linking their layout, and
// running them as watches and breakpoint conditions.
#include "runner/vm/vm_watch.h"

#include <cstring>

#include "runner/core/rvalue.h"
#include "runner/core/value_convert.h"
#include "runner/debug/debug_link.h"
#include "runner/vm/code.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/vm_buffer.h"
#include "runner/vm/vm_context.h"
#include "runner/vm/vm_error.h"
#include "runner/vm/vm_exec.h"
#include "runner/vm/vnl_exception.h"

namespace {

// The instruction word that push.ds offsets are given for.
constexpr uint32_t kPushDebugString = 0xC0070000u;
// Bits of a variable reference kept when its slot id is linked in.
constexpr uint32_t kReferenceHighBits = 0xF8000000u;

// The strings of the expression running now.
const std::vector<std::string>* g_expressionStrings = nullptr;

// Little-endian reads, each checked against the bytes left.
class Reader {
public:
    // The reader borrows the bytes and doesn't copy them, so they must outlive it.
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    size_t at() const { return at_; }
    bool U32(uint32_t* out) {
        // at_ never passes size_, so the subtraction can't wrap, whereas at_ + 4 could for a huge
        // offset.
        if (size_ - at_ < 4) return false;
        std::memcpy(out, data_ + at_, 4);
        at_ += 4;
        return true;
    }
    // Hands back a pointer into the input instead of a copy. On failure neither the position nor
    // *out changes.
    bool Bytes(uint32_t count, const uint8_t** out) {
        if (size_ - at_ < count) return false;
        *out = data_ + at_;
        at_ += count;
        return true;
    }
    // A 32-bit length followed by that many bytes. Zero bytes inside the text are kept, because
    // the length decides where it ends.
    bool Block(std::string* out) {
        uint32_t length = 0;
        const uint8_t* bytes = nullptr;
        if (!U32(&length) || !Bytes(length, &bytes)) return false;
        out->assign(reinterpret_cast<const char*>(bytes), length);
        return true;
    }
    // A count of entries of at least entryBytes each that fit in what is left.
    bool Count(uint32_t entryBytes, uint32_t* out) {
        // The product is taken in 64 bits: 0x20000000 entries of 8 bytes would wrap to 0 in 32
        // bits and pass. This bounds the caller's loop by the input size.
        return U32(out) && uint64_t(*out) * entryBytes <= size_ - at_;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// The code word at a byte offset, when all of it lies in the code.
uint8_t* WordAt(VMWatchCode* code, int64_t offset) {
    // Callers widen to 64 bits before adjusting an offset, so one that goes below zero arrives
    // here as negative. With 8 bytes of code, offset 4 is accepted and 5 is refused.
    if (offset < 0 || offset + 4 > int64_t(code->bytes.size())) return nullptr;
    return code->bytes.data() + offset;
}

// Copied bytewise because an offset need not be a multiple of four.
void Store(uint8_t* at, uint32_t word) { std::memcpy(at, &word, 4); }

// Returns false only when the table itself is cut short. A name or offset that can't be linked
// just clears evaluable, and reading goes on so that the next table starts at the right place.
bool LinkVariables(Reader& in, VMWatchCode* code) {
    uint32_t count = 0;
    // The smallest entry is 8 bytes: an empty name's length and a use count.
    if (!in.Count(8, &count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        std::string name;
        uint32_t uses = 0;
        if (!in.Block(&name) || !in.Count(8, &uses)) return false;
        for (uint32_t k = 0; k < uses; ++k) {
            uint32_t kind = 0;
            uint32_t offset = 0;
            if (!in.U32(&kind) || !in.U32(&offset)) return false;
            // Looked up per use, not per name, because each use carries its own kind.
            const int32_t slot = Variable_FindByKind(name.c_str(), int32_t(kind));
            // The offset is that of the instruction; the reference is the word after it.
            uint8_t* word = WordAt(code, int64_t(offset) + 4);
            if (slot < 0 || word == nullptr) {
                code->evaluable = false;
                continue;
            }
            uint32_t bits;
            std::memcpy(&bits, word, 4);
            // The top five bits stay and the low 27 take the slot: 0xA0000005 with slot 0x12
            // becomes 0xA0000012.
            Store(word, (bits & kReferenceHighBits) | (uint32_t(slot) & ~kReferenceHighBits));
        }
    }
    return true;
}

bool LinkFunctions(Reader& in, VMWatchCode* code) {
    uint32_t count = 0;
    if (!in.Count(8, &count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        std::string name;
        uint32_t uses = 0;
        if (!in.Block(&name) || !in.Count(4, &uses)) return false;
        int32_t id = -1;
        // One lookup serves all uses. A missing function with no uses leaves the code evaluable.
        const bool found = Function_FindByName(name.c_str(), &id);
        for (uint32_t k = 0; k < uses; ++k) {
            uint32_t offset = 0;
            if (!in.U32(&offset)) return false;
            // Unlike a variable's, this offset points straight at the word to replace.
            uint8_t* word = WordAt(code, offset);
            if (!found || word == nullptr) {
                code->evaluable = false;
                continue;
            }
            Store(word, uint32_t(id));
        }
    }
    return true;
}

bool ReadStrings(Reader& in, VMWatchCode* code) {
    uint32_t count = 0;
    if (!in.Count(4, &count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        std::string text;
        if (!in.Block(&text)) return false;
        // Order matters: a string's position here is the index VM_DebugExpressionString takes.
        code->strings.push_back(std::move(text));
    }
    return true;
}

bool LinkDebugStrings(Reader& in, VMWatchCode* code) {
    uint32_t count = 0;
    if (!in.Count(4, &count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset = 0;
        if (!in.U32(&offset)) return false;
        // The offset lies just past the instruction word, so 12 patches the word at 8. An offset
        // below 4 turns negative and WordAt refuses it.
        uint8_t* word = WordAt(code, int64_t(offset) - 4);
        if (word == nullptr) {
            code->evaluable = false;
            continue;
        }
        Store(word, kPushDebugString);
    }
    return true;
}

// Runs the code with the flags a watch runs under; false when it raised.
bool Run(const VMWatchCode& watch, RValue* result) {
    CCode code(-1, 0);
    code.byteCode = new VMBuffer(watch.bytes.data(), int32_t(watch.bytes.size()), false);
    code.name = "watch";
    // Everything saved from here on is put back after the run, so the interrupted script and any
    // enclosing expression carry on with their own state.
    VMContext* const current = g_VMState.current;
    DebugLinkState& link = Debug_Link();
    const DebugStepState step = link.step;
    const VMErrorState flags = g_VMErrorState;
    const std::vector<std::string>* const strings = g_expressionStrings;
    link.step.mode = DEBUG_STEP_NONE;
    g_VMErrorState.suppressed = true;
    g_VMErrorState.badRefsIgnored = true;
    // Cleared so that the check after the run sees only an error from this expression.
    g_VMErrorState.pending = false;
    g_expressionStrings = &watch.strings;
    bool failed = false;
    try {
        // The expression borrows the current context's self, other, locals and arguments, or runs
        // with none when there is no context.
        VM_ExecuteCode(&code, current ? current->self : nullptr, current ? current->other : nullptr, result,
                       current ? current->locals : nullptr, current ? current->argumentCount : 0,
                       current ? current->arguments : nullptr);
    } catch (const ScriptException&) {
        failed = true;
    }
    // A failure shows up as an exception or as the pending flag, which must be read before the
    // saved flags overwrite it.
    failed = failed || g_VMErrorState.pending;
    g_expressionStrings = strings;
    g_VMErrorState = flags;
    link.step = step;
    g_VMState.current = current;
    return !failed;
}

}  // namespace

// False means the layout was malformed. True with evaluable cleared means it was read whole but
// can't be run. *used is set either way, to where reading stopped.
bool VMWatch_Read(const uint8_t* data, size_t size, size_t* used, VMWatchCode* out) {
    *out = VMWatchCode{};
    Reader in(data, size);
    std::string text;
    uint32_t length = 0;
    const uint8_t* bytes = nullptr;
    const bool read = in.Block(&text) && in.U32(&length) && in.Bytes(length, &bytes);
    if (read) out->bytes.assign(bytes, bytes + length);
    // The order is that of the data, and the code bytes must already be in place because the link
    // steps patch them.
    const bool linked = read && LinkVariables(in, out) && LinkFunctions(in, out) && ReadStrings(in, out) &&
                        LinkDebugStrings(in, out);
    *used = in.at();
    if (!linked) out->evaluable = false;
    // Code runs in whole words.
    if (out->bytes.empty() || out->bytes.size() % 4 != 0) out->evaluable = false;
    return linked;
}

bool VM_EvaluateWatch(const VMWatchCode& code, RValue* result) {
    // The old value is released first, so result must be initialised before the call.
    RValue_Free(result);
    RValue_InitUnset(result);
    if (!code.evaluable) return false;
    if (Run(code, result)) return true;
    // A failed run may have left a partial value; callers get an unset one instead.
    RValue_Free(result);
    RValue_InitUnset(result);
    return false;
}

bool VM_EvaluateCondition(const uint8_t* block, int32_t size) {
    VMWatchCode code;
    size_t used = 0;
    // The return value can be ignored, since a failed read clears evaluable. A negative size is
    // read as empty, which fails too.
    VMWatch_Read(block, size_t(size > 0 ? size : 0), &used, &code);
    RValue result{};
    RValue_InitUnset(&result);
    // A condition that can't be evaluated counts as met.
    if (!VM_EvaluateWatch(code, &result)) return true;
    const uint32_t kind = RValue_Kind(&result);
    // Reals must exceed 0.5, so 0.5 fails and 0.6 holds; integers must be at least 1. Values of
    // other kinds, such as strings, don't hold.
    const bool holds = ((kind == VALUE_REAL || kind == VALUE_BOOL) && result.real > 0.5) ||
                       ((kind == VALUE_INT32 || kind == VALUE_INT64) && RValue_ToInt64(&result) > 0);
    RValue_Free(&result);
    return holds;
}

const char* VM_DebugExpressionString(int32_t index) {
    // Null outside a run or for an index out of range. The returned text belongs to the running
    // watch's VMWatchCode and lasts no longer than it.
    if (!g_expressionStrings || index < 0 || size_t(index) >= g_expressionStrings->size()) return nullptr;
    return (*g_expressionStrings)[size_t(index)].c_str();
}
