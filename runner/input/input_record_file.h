// The legacy input file of "-record" and "-playback": one raw frame record
// per frame, written after the frame's input was gathered, or read in place
// of gathering it. The file has no header; records are 5138 bytes,
// little-endian. Main thread only.
#pragma once

#include <cstdint>

// Bytes of one frame record.
constexpr int32_t IO_RECORD_SIZE = 5138;

// The frame state that a record holds, encoded into one record.
void IO_EncodeFrameRecord(uint8_t (&record)[IO_RECORD_SIZE]);
// One record decoded into the frame state. The keyboard string's length is
// kept; the string ends at entry 1024 whatever the record holds there, and
// device 0 takes the record's window mouse position, as a poll would give it.
void IO_DecodeFrameRecord(const uint8_t (&record)[IO_RECORD_SIZE]);

// Opens the file unbuffered, for playback ("rb") or for recording ("w+b"),
// closing one already open; with both asked for, playback wins. A file that
// does not open leaves the mode off. IO_Init calls it with the command line's
// request.
void IO_OpenRecordFile(const char* fileName, bool record, bool playback);
// Closes the file and switches the mode off (IO_End).
void IO_CloseRecordFile();
// True while a playback file is open: IO_Update then reads the frame from it
// and gathers nothing else.
bool IO_RecordFilePlaying();
// Reads the next whole record into the frame state; false at the end of the
// file (a short last record is not applied).
bool IO_ReadRecordFrame();
// While a record file is open: writes the frame state as one record and
// flushes the file.
void IO_WriteRecordFrame();
