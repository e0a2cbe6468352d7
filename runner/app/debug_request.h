// A debugger request's data as the commands read it: the peer's bytes, so
// every read is checked against the bytes left in the packet, and a count of
// entries is taken only when the entries it announces fit in them.
#pragma once

#include <cstdint>
#include <string>

class IBuffer;

class DebugRequest {
public:
    // Reads from the buffer's position on (the request wrapped by the link).
    explicit DebugRequest(IBuffer* request) : request_(request) {}

    // Bytes between the position and the packet's end.
    int64_t Left() const;
    // One little-endian word at the position, moved past it; false, reading
    // nothing and leaving out 0, when too few bytes are left.
    bool U32(uint32_t* out);
    bool S32(int32_t* out);
    bool U64(uint64_t* out);
    bool F64(double* out);
    // A block: u32 n, then n bytes. False when the n bytes are not there
    // (the request is then read to its end).
    bool Block(std::string* out);
    // A count of entries of entryBytes each (u32, or s32 with negative as
    // none): the count when that many entries fit in the bytes left; else 0,
    // and the request is read to its end, so that nothing after it (a
    // batch's next sub-command) is taken from inside the short entries.
    uint32_t CountU32(int32_t entryBytes);
    uint32_t CountS32(int32_t entryBytes);
    // The bytes from the position on (Left() of them), for a reader of a
    // layout of its own, and the position moved past count of them (at most
    // to the end).
    const uint8_t* Here() const;
    void Advance(int64_t count);
    // Moves the position to the packet's end.
    void Abandon();

private:
    bool Take(int32_t bytes, uint64_t* out);
    uint32_t Fitting(uint32_t count, int32_t entryBytes);

    IBuffer* request_;
};
