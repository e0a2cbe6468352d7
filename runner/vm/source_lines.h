// Source lines of byte code: the debug line table of a code entry (pairs of
// code offset and source character index) and the line tables of source
// texts that map a character index to a line number, a file name from a
// "#line " directive and the line's text. Main thread only.
#pragma once

#include <cstdint>

struct VMBuffer;

// One line of a source text: the character index (in UTF-8 code points) of
// the line break before it (0 for the first line), its number, the file
// name of the "#line " directive it counts from (null for none) and the byte
// offset of its first byte.
struct SourceLineEntry {
    int32_t index;
    int32_t line;
    char* fileName;
    int32_t start;
};

// The line table of one source text: count lines, then a closing entry
// {code points of the text, last line number, none, bytes of the text}.
struct SourceLineTable {
    int32_t count = 0;
    int32_t textBytes = 0;
    SourceLineEntry* entries = nullptr;  // count + 1 entries, C runtime heap
};

// Builds the line table of text into table (which holds none yet).
void SourceLineTable_Build(SourceLineTable* table, const char* text);
// Frees what a built table holds.
void SourceLineTable_Free(SourceLineTable* table);

// The last pair {code offset, character index} of a debug line table whose
// code offset is not after offset; null for no table, an offset before the
// first pair, or a table whose leading word count does not fit its buffer.
const int32_t* DebugInfo_FindEntry(const VMBuffer* table, int32_t offset);
// The line number of the pair's character index in text, or -1 without a
// pair or when no line holds it; with fileName, the line's file name as a
// tracked copy (String_Duplicate) when it has one, else null.
int32_t DebugInfo_LineNumber(const int32_t* pair, const char* text, char** fileName);
// The text of the line holding the pair's character index (one shared
// 256-byte buffer, valid until the next call), or "<unknown source line>"
// without a pair.
const char* DebugInfo_LineText(const int32_t* pair, const char* text);
// Forgets the cached line tables (the source texts they were built for go).
void SourceLines_Forget();
