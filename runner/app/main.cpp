// Entry of the vandrel runner.
#include <cstdio>

#include "runner/core/crc32.h"
#include "runner/core/memory_manager.h"
#include "runner/core/platform.h"

int main(int argc, char** argv) {
    Platform_InitClock();
    Crc32_InitTable();
    MemoryManager_Init();
    std::printf("Made with Vandrel\n");
    std::printf("vandrel: no game data to run yet\n");
    return 0;
}
