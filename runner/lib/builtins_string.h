// Registration of the string built-ins with the built-in registry, in the
// two runs the math family enters them.
#pragma once

#include "runner/core/builtin_row.h"

// Adds string and @@string@@. Start-up only.
void Builtins_StringConvert_Register();
// Adds string_format .. string_foreach (the forty-name run). Start-up only.
void Builtins_String_Register();

// The built-ins of the list half of the family (trimming, splitting,
// joining, concatenating, iterating), entered by Builtins_String_Register at
// their places.
void F_StringTrimStart(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringTrimEnd(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringTrim(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringSplit(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringSplitExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringJoin(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringJoinExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringConcat(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringConcatExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringForeach(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
