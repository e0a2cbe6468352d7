// Native libraries over dlopen, dlsym, dlclose and dlerror.
#include "platform/dl/posix/posix_dl.h"

#include <dlfcn.h>

#include <string>

namespace {

// dlerror hands its text over once; it is kept until the next failure so
// that lastError can be asked more than once.
std::string g_lastError;

void TakeError() {
    const char* text = ::dlerror();
    g_lastError = text ? text : "";
}

}  // namespace

const DlCalls& PosixDl_Calls() {
    static const DlCalls kCalls{
        .open =
            [](const char* path) {
                ::dlerror();
                void* library = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
                if (library == nullptr) TakeError();
                return library;
            },
        .symbol =
            [](void* library, const char* name) {
                ::dlerror();
                void* address = ::dlsym(library, name);
                if (address == nullptr) TakeError();
                return address;
            },
        .close = [](void* library) { ::dlclose(library); },
        .lastError = []() { return g_lastError.c_str(); },
    };
    return kCalls;
}
