// Entry of the vandrel runner; the run itself lives in run_lifecycle.cpp.
// The executable picks the compiled game it carries: the first-room sample
// until the game's own code exists.
#include "runner/app/game_load.h"
#include "runner/app/run_lifecycle.h"
#include "samples/first-room/first_room.h"

int main(int argc, char** argv) {
    GameFile_SetDescriptorInit(FirstRoom_DescriptorInit);
    return Runner_Main(argc, argv);
}
