// The SEQN chunk and the sequence record it shares with the sprites' frame
// sequences. Every read goes through a cursor that checks it against the
// file and charges a load budget; a record that does not fit, a count that
// the bytes left cannot hold, or a track whose model name is absent or
// unknown stops the read with a message naming the field. Main thread, in
// the chunk loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class CAnimCurve;
class CSequence;
class CSequenceBaseTrack;
class GameDataFile;
class LoadBudget;

// A moving read position in the game-data file (offsets from its first
// byte), with the budget the walk is charged to and the first problem met.
class SequenceCursor {
public:
    SequenceCursor(const uint8_t* file, size_t fileSize, uint64_t at, LoadBudget* budget);

    // The word at the cursor, moving past it; false (problem set) past the
    // end of the file. what names the field in the message.
    bool S32(int32_t* out, const char* what);
    bool U32(uint32_t* out, const char* what);
    bool F32(float* out, const char* what);
    // The text whose offset is the word at the cursor (null for offset 0):
    // false when it lies outside the file or has no end before it.
    bool Text(const char** out, const char* what);
    // A count read from the file that items of at least itemSize bytes each
    // must follow: false when it is negative or the bytes left cannot hold it.
    bool Count(int32_t* out, uint32_t itemSize, const char* what);
    // Up to the next multiple of 4 from the start of the file.
    void AlignTo4() { at = (at + 3) & ~uint64_t(3); }
    // Charges units of work to the budget; false (problem set) when spent.
    bool Charge(uint64_t units);
    // Records the first problem; false.
    bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));

    const uint8_t* File() const { return file_; }
    size_t FileSize() const { return size_; }
    LoadBudget* Budget() const { return budget_; }
    const std::string& Problem() const { return problem_; }

    uint64_t at;
    int32_t depth = 0;  // of the track being read

private:
    const uint8_t* file_;
    size_t size_;
    LoadBudget* budget_;
    std::string problem_;
};

// Reads the SEQN chunk into the sequence table (sized to the chunk's slot
// count, count and capacity both; slot offset 0 leaves a slot empty), each
// sequence marked as read from the data file. A bad record fails the load
// with "SEQN chunk: sequence N (name): ...".
bool Sequence_LoadChunk(const uint8_t* chunk, uint32_t size, GameDataFile& file);

// Fills a sequence from the sequence record at the cursor, leaving the
// cursor past it. Null sequence: nothing (true). False with the cursor's
// problem; what was read stays in the sequence.
bool Sequence_Read(CSequence* sequence, SequenceCursor& cursor);

// Reads the track record at the cursor with everything nested in it: the
// track class of its model name (after two characters of prefix, exact and
// case-sensitive), tags, own curves, sub-tracks (each added at the front)
// and keyframes. Null with the cursor's problem.
CSequenceBaseTrack* SequenceTrack_Create(SequenceCursor& cursor);

// Reads a curve record without a name (a skipped word, the channel count,
// the channels) at the cursor. Entered in the table, the curve takes its
// first empty slot (the table doubles when full) and the object container;
// otherwise it stays outside with index -1. Null with the cursor's problem.
CAnimCurve* AnimCurve_Read(SequenceCursor& cursor, bool enterInTable);

// The sprites' side: reads the sequence record at a file offset into a new
// sequence held by nothing yet; null with the problem in error. budget is
// charged as for the chunk.
CSequence* Sequence_ReadBlock(const uint8_t* file, size_t fileSize, uint64_t offset,
                              LoadBudget* budget, std::string* error);
