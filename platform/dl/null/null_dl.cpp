// No native libraries: every open fails with one message.
#include "platform/dl/null/null_dl.h"

const DlCalls& NullDl_Calls() {
    static const DlCalls kCalls{
        .open = [](const char*) -> void* { return nullptr; },
        .symbol = [](void*, const char*) -> void* { return nullptr; },
        .close = [](void*) {},
        .lastError = []() { return "native libraries are not available on this platform"; },
    };
    return kCalls;
}
