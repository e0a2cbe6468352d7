// Expressions the debugger compiles and sends (watches and breakpoint
// conditions): their layout, their linking into this runtime's variable
// slots, callable ids and string constants, and their run on a frame of
// their own. The bytes are the peer's: every count and offset is checked
// against the bytes that hold it, and nothing outside the expression's own
// code is written. Main thread, or the debugger thread while the main thread
// waits in a modal dialog.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct RValue;

// A linked expression: its own copy of the code, the string constants that
// push.ds names, and whether every name it uses resolved.
struct VMWatchCode {
    std::vector<uint8_t> bytes;
    std::vector<std::string> strings;
    bool evaluable = true;
};

// Reads an expression from its text on: block text (read and dropped), u32 L
// and L bytes of code, then the link data (variables {block name, u32 k, k
// times {u32 kind, u32 offset}}, functions {block name, u32 k, k times u32
// offset}, string blocks, push.ds offsets), each list a u32 count first.
// used gets the bytes read. False when the data ends inside the layout. A
// name that does not resolve, or a link offset whose word lies outside the
// L bytes, leaves the expression not evaluable.
bool VMWatch_Read(const uint8_t* data, size_t size, size_t* used, VMWatchCode* out);

// Runs an evaluable expression as the debugger's watch: errors neither shown
// nor printed and bad references ignored meanwhile (the flags restored
// after), self, other, locals and arguments those of the interpreter's
// current frame (none without one), no step taken during the run, the
// current frame restored. False when it is not evaluable or the run raised
// an error; the result is then unset.
bool VM_EvaluateWatch(const VMWatchCode& code, RValue* result);

// A breakpoint's condition block (the expression layout above) evaluated as
// a watch; true when the value is above 0.5 or the evaluation failed.
bool VM_EvaluateCondition(const uint8_t* block, int32_t size);

// String n of the running debugger expression (push.ds), or null.
const char* VM_DebugExpressionString(int32_t index);
