// The dialog windows' place in a run: the ImGui layer reads the main
// window's events, the dialog windows are its drawers, and while one holds
// the keyboard or the mouse the game's keyboard or mouse events wait. Main
// thread only.
#pragma once

// Installs the event observer, the drawers and the two input gates. Early
// start-up, after the input layer is connected.
void Runner_ConnectDialogWindows();
