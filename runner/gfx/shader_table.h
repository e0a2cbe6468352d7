// The game's shaders: the table read from the SHDR chunk, its lookups, and
// the selection scripts make (one current shader; applying it flushes the
// batch and sends the built-in uniforms). Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ShaderEntry;

// Reads SHDR ({u32 count, u32 entry offset[count]}, 0 an empty slot) into a
// new table (the old one and its programs go). False with the reason in
// error, the table left empty, when an offset, list, name or block lies
// outside the file.
bool Shader_LoadChunk(const uint8_t* file, size_t fileSize, const uint8_t* chunk, uint32_t size, std::string* error);
// Builds the program of every entry on the device; an entry that cannot be
// built keeps its error text ("Invalid shader" when the build left none,
// with a log line). After the chunk is read (graphics start before it).
void Shader_PrepareAll();
// Frees the table, its programs and the selection (shutdown, a new load).
void Shader_FreeAll();

// Slots, lookups and names.
int32_t Shader_Count();
ShaderEntry* Shader_Get(int32_t index);
bool Shader_Exists(int32_t index);
// The first slot whose name matches exactly (case counts); -1.
int32_t Shader_FindByName(const char* name);
// The name, or "<undefined>" for an index naming no shader.
const char* Shader_GetName(int32_t index);
// The name of a slot or null (for the asset lookup).
const char* Shader_NameOf(int32_t index);
// Appends the index of every non-empty slot.
void Shader_ListIndices(std::vector<int32_t>* list);

// Selection. Shader_Select: -1 clears the current shader; an index outside
// the table raises "Illegal shader handle"; an empty slot or the current
// shader changes nothing; a change, or one left pending, is applied at once.
void Shader_Select(int32_t index);
// Flushes the batch, clears the current shader and applies the change.
void Shader_ResetCurrent();
// The current shader's index; -1 when none or not in the table.
int32_t Shader_CurrentIndex();
// Applies the current shader when it differs from the applied one.
void Shader_ApplyIfDirty();
