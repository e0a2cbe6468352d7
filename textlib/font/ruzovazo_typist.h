// What the typist's units share: the signature of a typist method, and the
// small reads and writes of its fields that both the controls and the tick
// make (the active head, opening a reveal window, the per-line flag, the
// per-character delay keys and the runtime's tolerant comparisons). Main
// thread only.
#pragma once

#include <cstdint>
#include <string>

#include "textlib/textlib.h"

// Defines vnl_Script___ruzovazo_class_typist_<name>.
#define RUZOVAZO_TYPIST_METHOD(name)                   \
    RValue* vnl_Script___ruzovazo_class_typist_##name( \
        CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv)
// The method's scope `f`, named as its function.
#define RUZOVAZO_TYPIST_SCOPE(name) \
    vnl::ScriptScope f("vnl_Script___ruzovazo_class_typist_" #name, self, other, result, argc, argv)

namespace textlib::typist {

// The number of reals in the window array: three (head, tail) pairs.
inline constexpr int32_t kWindowValues = 6;

// The runtime's comparisons of two numbers, with its tolerance.
bool Less(double a, double b);
bool Greater(double a, double b);
bool Equal(double a, double b);

// The typist (self of the frame) as a value.
vnl::Value Own(vnl::Frame& f);
// Whether the typist counts lines instead of characters.
bool PerLine(vnl::Frame& f);
// Index of the active window's head in the window array: `__window_index`
// when it names one of the three heads, else the runtime's array error.
int32_t WindowIndex(vnl::Frame& f);
// The active window's head.
double ActiveHead(vnl::Frame& f);
// Sets the active window's head, in place.
void SetActiveHead(vnl::Frame& f, double head);
// Opens the next window (cyclically) with its head at `head` and its tail
// the smoothness behind it.
void OpenWindow(vnl::Frame& f, double head);

// A script number used as an array index: truncated when it is finite and
// from 0 up, else -1 (which the array read refuses with the runtime's own
// error).
int32_t CheckedIndex(double index);
// The target of a weak reference (its member `ref`).
vnl::Value WeakTarget(vnl::Frame& f, const vnl::Value& weak);

// Whether the value names a script of the game: a number or reference that
// script_exists accepts (other kinds are no script, and are not passed to
// it, which would raise).
bool IsScript(vnl::Frame& f, const vnl::Value& value);

// The member name of a per-character delay: the decimal text of
// first + second x 2^32, or "" when a code is not a whole number the key can
// hold exactly (first below 2^32 in size, second from 0 to 2^21).
std::string DelayKey(double first, double second);

}  // namespace textlib::typist
