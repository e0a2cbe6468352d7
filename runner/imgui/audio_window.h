// The overlay's "Audio" window: the audio layer's final mix of the last
// frame, one line per channel, and a table of its sources coloured by state.
// The first time the mix's header is open the layer's debug mode goes on
// (the overlay's state words are left as they are); each frame that draws
// the mix takes the captured signal and gives it back. Main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "runner/audio/audio_main.h"
#include "runner/imgui/debug_overlay.h"

// The colour of a source state in the table (0xAABBGGRR), 0 for a state
// that is not listed.
uint32_t AudioWindow_StateColour(int32_t state);

class VNAudioWindow final : public VNDebugWindowBase {
public:
    VNAudioWindow(const char* title, uint32_t windowBit);
    void Draw() override;

    // The sources the last drawn table listed (their names not kept).
    const std::vector<ZQALSourceDebugInfo>& Listed() const { return listed_; }
    // The previous capture's sample count per channel and channel count.
    int32_t CapturedFrames() const { return frames_; }
    int32_t CapturedChannels() const { return channels_; }
    // The y range the mix is plotted with this frame.
    double PlotMinimum() const;
    double PlotMaximum() const;
    bool DebugModeSwitched() const { return debugModeSwitched_; }

private:
    void DrawMix();
    void DrawSources();

    bool debugModeSwitched_ = false;
    int32_t frames_ = 0;
    int32_t channels_ = 0;
    // The samples' range over the last plotted frame (min > max: none).
    float minimum_ = 1.0f;
    float maximum_ = -1.0f;
    std::vector<ZQALSourceDebugInfo> listed_;
};
