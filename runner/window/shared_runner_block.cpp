// The process's own window-state block and its start values.
#include "runner/window/shared_runner_block.h"

#include <cstring>

namespace {

// Builds the value that initialises g_localBlock, so the process's own block holds its start
// values before g_pSharedRunnerBlock is used to read it.
SharedRunnerBlock MakeStartBlock() {
    SharedRunnerBlock block;
    SharedRunnerBlock_SetStartValues(&block);
    return block;
}

SharedRunnerBlock g_localBlock = MakeStartBlock();

}  // namespace

SharedRunnerBlock* g_pSharedRunnerBlock = &g_localBlock;
bool g_RunnerFirstProcess = true;

void SharedRunnerBlock_SetStartValues(SharedRunnerBlock* block) {
    // Clears all 136 bytes first, unused ones included, so only fields whose start value is not
    // zero need setting below.
    std::memset(block, 0, sizeof *block);
    block->clientWidth = 640;
    block->clientHeight = 480;
    block->windowWidth = 640;
    block->windowHeight = 480;
    block->savedWindowedWidth = -1;
    block->savedWindowedHeight = -1;
    block->minimumWidth = -1;
    block->maximumWidth = -1;
    block->minimumHeight = -1;
    block->maximumHeight = -1;
    block->hasFocus = 1;
}
