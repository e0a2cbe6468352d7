// The readers through which built-in functions take their arguments as C
// types, raising the argument messages (named after the current built-in)
// for values of the wrong kind. Each takes the argument values of the call,
// their count and a position; a position at or past the count (or negative)
// reads as undefined. Main thread.
#pragma once

#include <cstdint>

#include "runner/core/rvalue.h"

struct ValueArray;

// The argument value itself, or undefined at or past the count.
const RValue* Arg_GetValue(const RValue* args, int32_t count, int32_t index);
// Bool: numbers above 0.5, integers above 0, non-null pointers and structs,
// undefined false. Other kinds raise "... expecting a Boolean (ZQGB)" (false).
bool Arg_GetBool(const RValue* args, int32_t count, int32_t index);
// Single-precision number; also numeric text ("-" and a digit allowed) and
// instances. Other kinds raise "... expecting a Number (ZQGF)" (0).
float Arg_GetFloat(const RValue* args, int32_t count, int32_t index);
// Int32: reals truncated to int64 and cut to the low 32 bits. Other kinds
// raise "... expecting a Number (ZQGI32)" (0).
int32_t Arg_GetInt32(const RValue* args, int32_t count, int32_t index);
// Uint32: as Arg_GetInt32, with negative reals truncated to int32 first.
// Other kinds raise "... expecting a Number (ZQGU32)" (0).
uint32_t Arg_GetUInt32(const RValue* args, int32_t count, int32_t index);
// Int64: reals truncated, int32 and refs sign-extended, hexadecimal text as
// int64. Other kinds raise "... expecting a Number" (0).
int64_t Arg_GetInt64(const RValue* args, int32_t count, int32_t index);
// Double: numbers and numeric text. Other kinds raise "... expecting a
// Number (ZQGR)" (0).
double Arg_GetReal(const RValue* args, int32_t count, int32_t index);
// The payload of a pointer value; other kinds raise "... expecting a
// Pointer" (null).
void* Arg_GetPointer(const RValue* args, int32_t count, int32_t index);
// A pointer's payload or a number as an integer; other kinds raise "...
// expecting a Number or Pointer" (-1).
int64_t Arg_GetPointerOrNumber(const RValue* args, int32_t count, int32_t index);
// Text: a string's own text, or the value rendered into nursery memory (valid
// until the next frame). Other kinds raise "... expecting a String (ZQGS)"
// (the empty text). Never null.
const char* Arg_GetString(const RValue* args, int32_t count, int32_t index);
// The object of a struct that is not an instance; raises otherwise (null).
ZQObjectBase* Arg_GetStruct(const RValue* args, int32_t count, int32_t index);
// The record of an array value (may be null); raises for other kinds and,
// when rejectImmutable is set, for immutable arrays (null).
ValueArray* Arg_GetArray(const RValue* args, int32_t count, int32_t index, bool rejectImmutable);
// A method value: a method struct as given, or a callable function number
// or script reference bound to nothing (nursery memory). Raises otherwise (null).
const RValue* Arg_GetMethod(const RValue* args, int32_t count, int32_t index, ZQObjectBase* self,
                            ZQObjectBase* other);

// The payload of a reference of expectedType; refs of another type,
// undefined and structs raise (unless quiet) and give -1; other kinds are read
// with Arg_GetInt32 as a plain index.
int64_t Arg_GetRef(const RValue* args, int32_t count, int32_t index, int32_t expectedType,
                   bool quiet);
// The index of a reference of typeCode, checked (unless skipCheck) to lie in
// 0..maximum-1 and, with a table, to have a non-null entry there. A failed
// check raises (unless quiet) and gives -1.
int32_t Arg_GetRefIndexChecked(const RValue* args, int32_t count, int32_t index, int32_t typeCode,
                               int32_t maximum, const void* const* existence, bool skipCheck,
                               bool quiet);
// Validity test of Arg_GetRefIndexValidated.
using RefIndexValidator = bool (*)(int32_t index);
// The index of a reference of typeCode, checked (unless skipCheck or no
// function) by isValid. A failed check raises (unless quiet) and gives -1.
int32_t Arg_GetRefIndexValidated(const RValue* args, int32_t count, int32_t index, int32_t typeCode,
                                 RefIndexValidator isValid, bool skipCheck, bool quiet);

// Raises "<built-in>() must be called in an instance context" unless object
// is an instance; answers whether it is.
bool Function_RequireInstance(const ZQObjectBase* object);
// Calls a method value with the arguments: as self its bound struct (the
// given self then becomes other), else the given self and other. Answers 0
// when called, 1 when the value is not a method.
int32_t Method_Invoke(ZQObjectBase* self, ZQObjectBase* other, RValue* result, const RValue* method,
                      int32_t argc, RValue* args);
