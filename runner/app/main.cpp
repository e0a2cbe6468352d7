// Entry of the vandrel runner; the run itself lives in run_lifecycle.cpp.
// The executable carries the game's compiled code and hands its descriptor
// to start-up.
#include "game/game_code.h"
#include "runner/app/game_load.h"
#include "runner/app/run_lifecycle.h"
#include "runner/vm/vm_exec.h"

int main(int argc, char** argv) {
    // The game is native code: code entries bind to it, and the data's byte
    // code (it has none) is never kept or run.
    VM_SetNativeBuild(true);
    GameFile_SetDescriptorInit(Game_DescriptorInit);
    return Runner_Main(argc, argv);
}
