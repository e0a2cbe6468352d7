// The "Audio" window.
#include "runner/imgui/audio_window.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>

#include "runner/audio/audio_engine.h"
#include "runner/imgui/overlay_plot.h"
#include "runner/sound/audio_interface.h"
#include "runner/sound/audio_state.h"
#include "runner/sound/audio_wrappers.h"

namespace {

// Draws the audio window each frame, reading the audio layer rather than keeping a copy of its
// sound. Draw opens the window, then DrawMix borrows the captured signal for the length of one
// plot and DrawSources lists the source records. The plot gets its points through a callback that
// also widens the stored sample range, so each frame's scale comes from the samples plotted the
// frame before. The debug tap has to be on before a signal can be acquired, and each acquire is
// paired with a release.
constexpr float kFirstX = 20.0f;
constexpr float kFirstY = 40.0f;
constexpr float kFirstWidth = 520.0f;
constexpr float kFirstHeight = 400.0f;
constexpr float kMixHeight = 200.0f;
// A range this small is shown one unit high.
constexpr double kFlatRange = 0.000001;

struct SourceColumn {
    const char* header;
    float width;
};
const SourceColumn kSourceColumns[] = {{"source", 45}, {"buffer", 45}, {"syncSource", 70}, {"numQueued", 65},
                                       {"gain", 40},   {"name", 100},  {"pos", 80}};
// The seven named columns and the unnamed one that DrawSources sets up last; a new entry in the
// table above needs this raised too.
constexpr int32_t kSourceColumnCount = 8;

// State 1 to 5: waiting, playing, paused, stopping, stopped.
constexpr uint32_t kStateColours[] = {0, 0xffff00ff, 0xffffffff, 0xff00ffff, 0xffffff00, 0xff0000ff};

// The audio layer is running (not muted, started and not shut down).
bool AudioRunning() {
    return !Audio_NoAudio() && Audio_State().layerState == kAudioLayerRunning;
}

// The layer's debug tap is on: only then is there a signal to take.
bool TapOn() {
    const AudioEngine* engine = AudioEngine_Get();
    return AudioRunning() && engine != nullptr && engine->IsDebugMode();
}

}  // namespace

uint32_t AudioWindow_StateColour(int32_t state) {
    // Negative and too large states give 0, the same answer as state 0, and DrawSources skips a
    // source whose colour is 0. State 5 gives 0xff0000ff, opaque red.
    if (state < 0 || state >= int32_t(std::size(kStateColours))) return 0;
    return kStateColours[state];
}

VNAudioWindow::VNAudioWindow(const char* titleText, uint32_t bit) : VNDebugWindowBase(titleText, bit) {}

double VNAudioWindow::PlotMinimum() const {
    const double low = minimum_ <= maximum_ ? minimum_ : 0.0;
    const double high = minimum_ <= maximum_ ? maximum_ : 0.0;
    // Half the range is added below the lowest sample: samples from -0.5 to 0.5 plot from -1 to 1
    // together with PlotMaximum. Silence, or no samples yet, counts as 0 to 0 and plots from -0.5
    // to 0.5.
    const double range = high - low;
    return low - (range <= kFlatRange ? 0.5 : range / 2);
}

double VNAudioWindow::PlotMaximum() const {
    const double low = minimum_ <= maximum_ ? minimum_ : 0.0;
    const double high = minimum_ <= maximum_ ? maximum_ : 0.0;
    const double range = high - low;
    return high + (range <= kFlatRange ? 0.5 : range / 2);
}

namespace {

// One channel of the captured mix as a line; reading a point widens the
// range the next frame's plot shows.
struct ChannelLine {
    const ZQALDebugSignal* signal;
    int32_t channel;
    float* minimum;
    float* maximum;
};

OverlayPlotPoint ChannelPoint(int32_t index, void* user) {
    const ChannelLine& line = *static_cast<const ChannelLine*>(user);
    // Samples are interleaved by channel: in a stereo capture, frame 3 of channel 1 is sample 3 *
    // 2 + 1 = 7.
    const float sample = line.signal->samples[size_t(index) * size_t(line.signal->channels) + size_t(line.channel)];
    *line.minimum = std::min(*line.minimum, sample);
    *line.maximum = std::max(*line.maximum, sample);
    return {double(index), double(sample)};
}

}  // namespace

void VNAudioWindow::DrawMix() {
    // While audio is not running the flag stays false, so the switch is tried again on later
    // frames; once made, it is not repeated.
    if (!debugModeSwitched_ && AudioRunning()) {
        debugModeSwitched_ = true;
        Audio_CheckResult(ZQAL_EngineSetDebugMode(1));
    }
    // The plot's ranges are the previous frame's; this frame's samples make
    // the next one's.
    const double low = PlotMinimum(), high = PlotMaximum();
    // Read before frames_ is overwritten below. If the last capture had 512 frames and this one
    // has 1024, the axis still ends at 512 for this frame.
    const int32_t shownFrames = frames_;
    // An inverted range marks "no samples". It stays so when no point is read, and the next plot
    // then falls back to -0.5 to 0.5.
    minimum_ = 1.0f;
    maximum_ = -1.0f;
    // Taken and given back in this frame, whatever the header does next.
    const bool tap = TapOn();
    ZQALDebugSignal signal;
    if (tap) signal = Audio_EngineAcquireDebugSignal();
    frames_ = signal.samples != nullptr ? std::max(signal.frames, 0) : 0;
    channels_ = signal.samples != nullptr ? std::max(signal.channels, 0) : 0;
    if (OverlayPlot_BeginPlot("##MainMix", ImVec2(-1.0f, kMixHeight))) {
        OverlayPlot_SetupLegend(OverlayPlotLocation::NorthEast, OverlayPlotLegendFlags_Horizontal);
        OverlayPlot_SetupAxesLimits(0.0, double(shownFrames), low, high);
        for (int32_t channel = 0; channel < channels_ && frames_ > 0; ++channel) {
            char label[16];
            std::snprintf(label, sizeof label, "ch%d", channel);
            ChannelLine line{&signal, channel, &minimum_, &maximum_};
            OverlayPlot_PlotLineG(label, ChannelPoint, &line, frames_);
        }
        OverlayPlot_EndPlot();
    }
    // Released only after the plot has ended, because the lines read signal.samples directly. The
    // saved tap value decides, so a release happens exactly when there was an acquire.
    if (tap) Audio_EngineReleaseDebugSignal();
}

void VNAudioWindow::DrawSources() {
    // Cleared before the table is begun, so a frame in which BeginTable declines leaves the list
    // empty rather than stale.
    listed_.clear();
    int32_t count = 0;
    std::unique_ptr<ZQALSourceDebugInfo[]> records;
    // Without running audio, count stays 0 and the table shows its headings alone.
    if (AudioRunning()) records = Audio_EngineGetDebugInfo(&count);
    if (!ImGui::BeginTable("Sources", kSourceColumnCount)) return;
    for (const SourceColumn& column : kSourceColumns)
        ImGui::TableSetupColumn(column.header, ImGuiTableColumnFlags_WidthFixed, column.width);
    ImGui::TableSetupColumn("");
    ImGui::TableHeadersRow();
    for (int32_t i = 0; i < count; ++i) {
        const ZQALSourceDebugInfo& source = records[size_t(i)];
        const uint32_t colour = AudioWindow_StateColour(source.state);
        if (colour == 0) continue;
        listed_.push_back(source);
        // The name lives only as long as the buffer: not kept.
        listed_.back().bufferName = nullptr;
        const ImVec4 text = ImGui::ColorConvertU32ToFloat4(colour);
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::TextColored(text, "%d", source.sourceId);
        ImGui::TableNextColumn();
        ImGui::TextColored(text, "%d", source.bufferId);
        ImGui::TableNextColumn();
        ImGui::TextColored(text, "%d", source.syncLeader);
        ImGui::TableNextColumn();
        ImGui::TextColored(text, "%d", source.buffersQueued);
        ImGui::TableNextColumn();
        ImGui::TextColored(text, "%d", source.gain);
        ImGui::TableNextColumn();
        ImGui::TextColored(text, "%-10s", source.bufferName != nullptr ? source.bufferName : "");
        ImGui::TableNextColumn();
        ImGui::TextColored(text, "%08x", uint32_t(source.offset));
    }
    ImGui::EndTable();
}

void VNAudioWindow::Draw() {
    ImGui::SetNextWindowPos(ImVec2(kFirstX, kFirstY), ImGuiCond_Once);
    ImGui::SetNextWindowSize(ImVec2(kFirstWidth, kFirstHeight), ImGuiCond_Once);
    if (ImGui::Begin("Audio", &open)) {
        ImGui::BeginChild("##Audio");
        if (ImGui::CollapsingHeader("Main Mix", ImGuiTreeNodeFlags_DefaultOpen)) DrawMix();
        DrawSources();
        ImGui::EndChild();
    }
    // Runs whether or not Begin returned true, as does ImGui::End, which ImGui requires after each
    // Begin.
    EndWindow();
    ImGui::End();
}
