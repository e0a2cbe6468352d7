// The buffers' way to surfaces: the hooks through which the buffer surface
// transfers find surfaces (rooms area) and move their pixels and depth
// (graphics area).
#pragma once

// Installs the buffer surface hooks. Early start-up; main thread.
void Runner_ConnectBufferSurfaces();
