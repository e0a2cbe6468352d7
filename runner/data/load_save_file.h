// Buffered file handles: a file read whole into a grow buffer when it is
// opened, read, written and sought in memory, and written back whole when a
// writable handle is closed. Nothing touches the disk between open and close.
// A handle belongs to the thread that opened it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "runner/core/rvalue.h"
#include "runner/data/buffer.h"

// One open file. The buffer's position is the file position and its size
// the end of the file; the used size is what a write-back stores.
struct LoadSaveFile {
    std::unique_ptr<IBuffer> buffer;
    bool text = false;      // the mode held "t"
    std::string fileName;   // where a writable handle is written back
    int32_t write = 0;      // 1 when the mode held "w", "a" or "+"
};

// Opens a file by a mode text searched for the letters t, r, w, a and +
// anywhere ("b" ignored). "r" and "a" read the whole file, bundle mapping
// first, then the save mapping; in text mode a file longer than 2 bytes that
// starts with EF BB BF begins at 3. "w", "a" and "+" make the handle
// writable ("w" starts empty, "a" at the end). Null when a read-only mode
// finds no file.
std::unique_ptr<LoadSaveFile> LoadSave_FileOpen(const char* name, const char* mode);
// A read-only handle over a copy of the bytes, position 0 (no mark handling).
std::unique_ptr<LoadSaveFile> LoadSave_FileFromBytes(const void* bytes, uint32_t length);
// Writes a writable handle's bytes [0, used size) back through the save
// mapping and destroys the handle. True when a write-back was made and
// succeeded; false for read-only handles and failed writes.
bool LoadSave_FileClose(std::unique_ptr<LoadSaveFile> file);
// The byte at the position, which moves one on; past the end 0xFF, the
// position still moving.
uint8_t LoadSave_FileGetChar(LoadSaveFile* file);
// Raw copies of size * count bytes at the position; reads stop at the end,
// writes grow the file. Both give the bytes moved.
int32_t LoadSave_FileRead(void* destination, int32_t size, int32_t count, LoadSaveFile* file);
int32_t LoadSave_FileWrite(const void* source, int32_t size, int32_t count, LoadSaveFile* file);
// Writes text with every LF not preceded by CR written as CR LF; gives the
// bytes written (0 for an empty or null text).
int32_t LoadSave_FileWriteText(LoadSaveFile* file, const char* text);
// Skips white space, then reads the longest number strtod accepts in the "C"
// locale (never past the end of the bytes) into result as a real (0 when
// none); gives the characters consumed after the white space.
int32_t LoadSave_FileReadReal(LoadSaveFile* file, RValue* result);
// Moves the position from the start (0), here (1) or back from the end (2);
// another whence leaves it. Gives the position.
int32_t LoadSave_FileSeek(LoadSaveFile* file, int32_t offset, int32_t whence);
int32_t LoadSave_FileTell(const LoadSaveFile* file);
// True when the position is at or past the end.
bool LoadSave_FileEOF(const LoadSaveFile* file);
// True at the end or when the byte at the position is CR or LF.
bool LoadSave_FileEOLN(const LoadSaveFile* file);
