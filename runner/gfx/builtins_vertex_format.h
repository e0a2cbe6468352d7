// Registration of the vertex_format_* built-ins with the built-in registry.
#pragma once

// Adds vertex_format_begin, the add built-ins (both spellings of colour and
// texcoord), vertex_format_end, vertex_format_delete, vertex_format_exists
// and vertex_format_get_info. Start-up only.
void Builtins_VertexFormat_Register();
