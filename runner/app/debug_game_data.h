// The debugger's two replies of static data: the game data (command 2), in
// eight tagged sections naming code entries, object types, scripts,
// built-in functions and variable names, the creation code of rooms, their
// instances and UI-layer instances, and time lines; and the debug side
// file's block (command 21). Start-up installs both as the link's command
// entries. Main thread.
#pragma once

#include <cstdint>

class DbgSocket;
class IBuffer;

// Section tags: four characters read as a big-endian code.
constexpr uint32_t kDebugTagVersion = 0x5645525F;   // VER_
constexpr uint32_t kDebugTagCode = 0x434F4445;      // CODE
constexpr uint32_t kDebugTagObjects = 0x4F424A5F;   // OBJ_
constexpr uint32_t kDebugTagScripts = 0x53435254;   // SCRT
constexpr uint32_t kDebugTagFunctions = 0x46554E43; // FUNC
constexpr uint32_t kDebugTagRooms = 0x43434F44;     // CCOD
constexpr uint32_t kDebugTagUILayers = 0x55494343;  // UICC
constexpr uint32_t kDebugTagTimelines = 0x544D4C4E; // TMLN
constexpr uint32_t kDebugProtocolVersion = 22;
constexpr int32_t kDebugGameDataBytes = 131072;
// Event types an object sends a list for.
constexpr int32_t kDebugEventTypes = 15;

// The sections' bodies (after their tags).
void Debug_WriteCodeList(IBuffer* buffer);
void Debug_WriteObjects(IBuffer* buffer);
void Debug_WriteScripts(IBuffer* buffer);
// Built-in names and variable names; moves the name boundary past the names.
void Debug_WriteFunctionNames(IBuffer* buffer);
// Answers the number of instance entries written (the UI layers' names go
// on from there).
int32_t Debug_WriteRoomCreationCode(IBuffer* buffer);
void Debug_WriteTimelines(IBuffer* buffer);

// u32 t, u32 s, then t times s32 the index of a texture slot in use and s
// times {s32 surface id, s32 colour texture id}; u32 0, u32 0 without the
// flag.
void Debug_WriteTexturesAndSurfaces(IBuffer* buffer, bool send);

// The whole game-data reply: header {0xBE11C0DE, total size, 2} and the
// eight sections.
void Debug_BuildGameData(IBuffer* buffer);
void Debug_SendGameData(DbgSocket* socket, IBuffer* request);
// {0xBE11C0DE, total size} and the side file's bytes, or u32 0 without one.
void Debug_SendZQDebug(DbgSocket* socket, IBuffer* request);

// Installs both as the link's entries for commands 2 and 21 (the others kept).
void Debug_InstallGameDataEntries();
