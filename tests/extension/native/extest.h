// What the test library (extest.cpp) shares with the tests that load it.
#pragma once

struct CInstance;
struct RValue;

// What the value-signature function ext_value last received
// (ext_value_call answers its address).
struct ExtestValueCall {
    RValue* result;
    CInstance* self;
    CInstance* other;
    int argc;
    RValue* args;
};
