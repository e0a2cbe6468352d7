// A native extension library for the tests: functions of several call
// shapes, one of the value signature and a "RegisterCallbacks" function
// (the initialise entry and the functions that use the runner's record are
// in extest_record.cpp). Every function counts its calls, so that a test can
// see that a call did not reach the library.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "runner/core/rvalue.h"
#include "tests/extension/native/extest.h"

struct HTTP_REQ_CONTEXT;

namespace {

int g_calls = 0;
char g_text[256];

ExtestValueCall g_valueCall{};

// The runner's functions handed to ext_RegisterCallbacks.
HTTP_REQ_CONTEXT* (*g_post)(int32_t, int32_t) = nullptr;
int32_t (*g_createMap)(int32_t, ...) = nullptr;
bool (*g_addReal)(int32_t, const char*, double) = nullptr;
bool (*g_addString)(int32_t, const char*, const char*) = nullptr;
int g_registrations = 0;

// What the pre-graphics call received, and the probe it runs.
char g_preGraphicsArgument[256];
int g_preGraphicsCalls = 0;
void (*g_probe)() = nullptr;

}  // namespace

extern "C" {

// In extest_record.cpp: forgets the record and what came through it.
void ext_record_reset();

int ext_calls() { return g_calls; }
int ext_registrations() { return g_registrations; }
void ext_reset() {
    g_calls = 0;
    ext_record_reset();
    g_registrations = 0;
    g_preGraphicsCalls = 0;
    g_preGraphicsArgument[0] = '\0';
    g_valueCall = ExtestValueCall{};
}
const void* ext_value_call() { return &g_valueCall; }
int ext_pre_graphics_calls() { return g_preGraphicsCalls; }
const char* ext_pre_graphics_argument() { return g_preGraphicsArgument; }
void ext_set_probe(void (*probe)()) { g_probe = probe; }
// The four functions as given, for the test to compare.
void ext_callbacks(void** out) {
    out[0] = reinterpret_cast<void*>(g_post);
    out[1] = reinterpret_cast<void*>(g_createMap);
    out[2] = reinterpret_cast<void*>(g_addReal);
    out[3] = reinterpret_cast<void*>(g_addString);
}

double ext_add(double a, double b) {
    ++g_calls;
    return a + b;
}

// n plus the text's length; -1 for a null text.
double ext_measure(double n, const char* text) {
    ++g_calls;
    return text == nullptr ? -1.0 : n + double(std::strlen(text));
}

// Each argument weighted by its place, so that the order shows.
double ext_weigh6(double a, double b, double c, double d, double e, double f) {
    ++g_calls;
    return a + 10 * b + 100 * c + 1000 * d + 10000 * e + 100000 * f;
}

double ext_sum16(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8,
                 double a9, double a10, double a11, double a12, double a13, double a14, double a15) {
    ++g_calls;
    return a0 + 2 * a1 + 3 * a2 + 4 * a3 + 5 * a4 + 6 * a5 + 7 * a6 + 8 * a7 + 9 * a8 + 10 * a9 + 11 * a10 +
           12 * a11 + 13 * a12 + 14 * a13 + 15 * a14 + 16 * a15;
}

// "<a>|<b>|<c>|<d>" with the texts ("null" for a null one) and the numbers.
const char* ext_mix(const char* a, double b, const char* c, double d) {
    ++g_calls;
    std::snprintf(g_text, sizeof g_text, "%s|%g|%s|%g", a ? a : "null", b, c ? c : "null", d);
    return g_text;
}

const char* ext_greet(const char* who) {
    ++g_calls;
    std::snprintf(g_text, sizeof g_text, "hello %s", who ? who : "null");
    return g_text;
}

const char* ext_nothing() {
    ++g_calls;
    return nullptr;
}

void ext_RegisterCallbacks(HTTP_REQ_CONTEXT* (*post)(int32_t, int32_t), int32_t (*createMap)(int32_t, ...),
                           bool (*addReal)(int32_t, const char*, double),
                           bool (*addString)(int32_t, const char*, const char*)) {
    ++g_registrations;
    g_post = post;
    g_createMap = createMap;
    g_addReal = addReal;
    g_addString = addString;
}

// Posts a map {"id": "native", "value": value} as asynchronous event number.
double ext_post(double number, double value) {
    ++g_calls;
    if (g_createMap == nullptr) return -1.0;
    const int32_t map = g_createMap(0);
    g_addString(map, "id", "native");
    g_addReal(map, "value", value);
    g_post(map, int32_t(number));
    return map;
}

double PreGraphicsInitialisation(const char* argument) {
    ++g_preGraphicsCalls;
    std::snprintf(g_preGraphicsArgument, sizeof g_preGraphicsArgument, "%s", argument ? argument : "null");
    if (g_probe != nullptr) g_probe();
    return 1.0;
}

}  // extern "C"

// The value signature: the result is 100 times the count plus the first
// argument.
void ext_value(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    ++g_calls;
    g_valueCall = ExtestValueCall{&result, self, other, argc, args};
    RValue_InitReal(&result, 100.0 * argc + (argc > 0 && args[0].kind == VALUE_REAL ? args[0].real : 0.0));
}
