// The outside-world services a run starts with: the HTTP client behind the
// request threads and the game folder that reads of relative names use.
#pragma once

// Installs the libcurl HTTP backend unless one is installed already (tests
// install theirs), and hands the game folder to the file-existence mapping.
// Early start-up; main thread.
void Runner_InstallIoServices();
