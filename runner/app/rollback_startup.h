// The rollback library's place in a run: its assertion report shows the
// window's message box, and the saved-state reader destroys through the
// runner's instance destroy. Main thread only.
#pragma once

// Installs the library's hooks. Early start-up, with the other areas.
void Runner_ConnectRollback();
