// Installs the game's compiled code for every test of a program that starts
// the game's data in the harness, as the runner executable does: the data's
// global scripts and events then find their functions.
#include <gtest/gtest.h>

#include "game/game_code.h"
#include "runner/app/game_load.h"

namespace game_descriptor_environment {

class GameDescriptorEnvironment : public ::testing::Environment {
public:
    void SetUp() override { GameFile_SetDescriptorInit(Game_DescriptorInit); }
    void TearDown() override { GameFile_SetDescriptorInit(nullptr); }
};

const ::testing::Environment* const kInstalled =
    ::testing::AddGlobalTestEnvironment(new GameDescriptorEnvironment);

}  // namespace game_descriptor_environment
