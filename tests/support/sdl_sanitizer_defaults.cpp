// Leak suppressions for test programs that start SDL or the system's GL
// libraries: those libraries keep allocations for the life of the process.
// They are matched by module, so every leak in our code is still reported.
// The GL driver libraries would be unloaded before the leak check, leaving
// their blocks with no module to match, so they are pinned here first. (The
// slow unwinder is no way out: llvmpipe allocates while holding the
// unwinder's lock, and the slow unwinder then waits on it forever.)
#include <dlfcn.h>

namespace {

struct PinDriverLibraries {
    PinDriverLibraries() {
        const char* names[] = {"libEGL_mesa.so.0", "libGLX_mesa.so.0", "libglapi.so.0",
                               "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"};
        for (const char* name : names) dlopen(name, RTLD_NOW | RTLD_NODELETE);
    }
};
const PinDriverLibraries g_pin;

}  // namespace

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libSDL2-2.0.so\n"
           "leak:libEGL.so\n"
           "leak:libEGL_mesa.so\n"
           "leak:libGLX_mesa.so\n"
           "leak:libGLdispatch.so\n"
           "leak:libglapi.so\n"
           "leak:swrast_dri.so\n"
           "leak:libgallium\n"
           "leak:libLLVM\n"
           "leak:libdbus-1.so\n";
}
