// The outside-world services a run starts with: the HTTP client behind the
// request threads, and the folders and sandbox switch the save-area and
// bundle mappings need.
#pragma once

// Installs the libcurl HTTP backend unless one is installed already (tests
// install theirs), and hands the save area, the game folder, the game's
// folder name and the sandbox switch to the path mappings. Early start-up;
// main thread.
void Runner_InstallIoServices();
