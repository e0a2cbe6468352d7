// The shared part of the decoder streams: loop points, the ended re-check,
// the time-to-frame conversion and the vorbisfile error texts.
#include "runner/audio/compressed_stream.h"

#include <algorithm>
#include <cmath>
#include <limits>

// ReadLimit consults the flag on each call, and RecheckEnded counts the loop range only while it
// is set.
void CompressedAudioStream::SetLoop(bool loop) {
    loop_ = loop;
    RecheckEnded();
}

// A request inside the data but at or past the loop end moves to the frame before that end: with
// loopEnd_ at 500 of 1000 frames, frame 700 becomes 499. While loopEnd_ is 0, a start inside the
// data becomes frame 0.
void CompressedAudioStream::SetLoopStart(double seconds) {
    int64_t f = FrameAt(seconds);
    if (f >= totalFrames_)
        f = std::max<int64_t>(totalFrames_ - 1, 0);
    else if (f < 0)
        f = 0;
    else if (f >= loopEnd_)
        f = std::max<int64_t>(loopEnd_ - 1, 0);
    loopStart_ = f;
    RecheckEnded();
}

// Frame 0 stands for the end of the sound. Inside the data, an end at or before the loop start
// moves to the frame after it, so the loop keeps a frame to play: with loopStart_ at 200, frame
// 150 becomes 201.
void CompressedAudioStream::SetLoopEnd(double seconds) {
    int64_t f = FrameAt(seconds);
    if (f == 0 || f > totalFrames_)
        f = totalFrames_;
    else if (f < 0)
        f = 1;
    else if (f <= loopStart_)
        f = std::min(totalFrames_, loopStart_ + 1);
    loopEnd_ = f;
    RecheckEnded();
}

void CompressedAudioStream::RecheckEnded() {
    if (GetState() != STREAM_ENDED) return;
    // A position equal to totalFrames_ has no frame left to decode, so it does not count as inside
    // the data.
    const bool inData = position_ < totalFrames_;
    const bool inLoop = loop_ && loopStart_ <= position_ && position_ < loopEnd_;
    if (inData || inLoop) SetState(STREAM_OPEN);
}

// The fraction of a frame is cut toward zero: at 44100 Hz, 0.00003 s is 1.323 frames and gives
// frame 1.
int64_t CompressedAudioStream::FrameAt(double seconds) const {
    const double frames = double(info_.sampleRate) * seconds;
    // Tested first, because NaN fails both limit comparisons below and converting it to an integer
    // is undefined.
    if (std::isnan(frames)) return 0;
    // 2^63 as a double; anything at or beyond it does not fit.
    constexpr double kLimit = 9223372036854775808.0;
    if (frames >= kLimit) return std::numeric_limits<int64_t>::max();
    if (frames <= -kLimit) return std::numeric_limits<int64_t>::min();
    return int64_t(frames);
}

// frameBytes must not be 0. With 4096 bytes of space and 4-byte frames the limit is 1024; when
// looping from position 900 with the loop end at 1000, it falls to 100.
uint64_t CompressedAudioStream::ReadLimit(uint64_t space, int64_t frameBytes) const {
    uint64_t frames = space / uint64_t(frameBytes);
    // From before the loop start too: a first pass that read on past the
    // loop end would play the part after it before the loop ever starts.
    if (loop_ && position_ < loopEnd_)
        frames = std::min(frames, uint64_t(loopEnd_ - position_));
    return frames;
}

// The results are string literals, so the caller must not free them. 0 and positive codes get the
// default text too.
const char* VorbisErrorText(int32_t code) {
    switch (code) {
        case -1: return "The call returned a 'false' status.\n";
        case -2: return "Reached end of file.\n";
        case -3:
            return "There was an interruption in the data (one of: garbage between pages, loss of sync followed by "
                   "recapture, or a corrupt page)\n";
        case -128: return "A read from media returned an error.\n";
        case -129: return "Internal logic fault; indicates a bug or heap/stack corruption.\n";
        case -130: return "The bitstream makes use of a feature not implemented in this library version.\n";
        case -131: return "Invalid argument value.\n";
        case -132: return "Bitstream/page/packet is not Vorbis data.\n";
        case -133: return "Invalid Vorbis bitstream header.\n";
        case -134: return "Vorbis version mismatch.\n";
        case -135: return "Packet data submitted to vorbis_synthesis is not audio data.\n";
        case -136: return "Invalid packet submitted to vorbis_synthesis.\n";
        case -137:
            return "Invalid stream section supplied to libvorbis/libvorbisfile, or the requested link is corrupt.\n";
        case -138: return "Bitstream is not seekable.\n";
        default: return "Unknown error code.\n";
    }
}
