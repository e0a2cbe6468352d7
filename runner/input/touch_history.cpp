// The touch records of the fingers that are down, their sample rings and the
// pixel-to-inch measure the gesture thresholds use.
#include "runner/input/touch_history.h"

#include <cmath>
#include <cstdint>
#include <memory>

#include "runner/input/gesture.h"
#include "runner/input/input_internal.h"

namespace touch_history {

namespace {

// Each frame TouchHistory_Update turns button 1 of the pointer devices into records: it samples or
// ends the known ones, then opens one for each newly pressed finger. g_records owns the records on
// the heap, so a record keeps its address while the vector grows, and g_view hands the same
// pointers to readers. A pointer from TouchHistory_Records or TouchHistory_Find dies when a later
// update erases its record.
std::vector<std::unique_ptr<TouchRecord>> g_records;
// The same records as plain pointers, for readers.
std::vector<TouchRecord*> g_view;
int32_t g_nextSerial = 0;

void RebuildView() {
    g_view.clear();
    for (const auto& record : g_records) g_view.push_back(record.get());
}

bool FingerDown(int32_t device) { return IO_MouseButtonDown(1, device); }

bool HasRecord(int32_t device) {
    for (const auto& record : g_records)
        if (record->device == device && !record->ended) return true;
    return false;
}

float Dpi(float (*hook)()) {
    const float dpi = hook != nullptr ? hook() : 96.0f;
    // A display that reports nothing usable counts as the usual 96.
    return std::isfinite(dpi) && dpi > 0.0f ? dpi : 96.0f;
}

}  // namespace

}  // namespace touch_history

const TouchSample& TouchRecord::Back(int32_t back) const {
    // Adding twice the ring size keeps the left side of % from going negative: with writeIndex 0
    // and back 0, (-1 + 128) % 64 gives slot 63.
    return ring[size_t((writeIndex - 1 - back + 2 * TOUCH_RING_SIZE) % TOUCH_RING_SIZE)];
}

float Gesture_DpiX() { return touch_history::Dpi(Gesture_GetHooks().dpiX); }
float Gesture_DpiY() { return touch_history::Dpi(Gesture_GetHooks().dpiY); }

// Each axis is scaled by its own density before the lengths combine: at 96 dpi both ways, (96, 72)
// pixels become 1 and 0.75 inches, so 1.25.
float Gesture_PixelsToInches(float dx, float dy) {
    const float x = dx / Gesture_DpiX();
    const float y = dy / Gesture_DpiY();
    return std::sqrt(x * x + y * y);
}

void TouchRecord_AddSample(TouchRecord& record, int64_t now, int32_t x, int32_t y) {
    TouchSample& sample = record.ring[size_t(record.writeIndex)];
    sample.time = now;
    sample.x = x;
    sample.y = y;
    sample.inchX = float(x) / Gesture_DpiX();
    sample.inchY = float(y) / Gesture_DpiY();
    // The slot may still hold an older sample, so the velocity is reset before the early returns
    // below.
    sample.velocityX = 0.0f;
    sample.velocityY = 0.0f;
    record.writeIndex = (record.writeIndex + 1) % TOUCH_RING_SIZE;
    // One slot stays empty so that equal indices mean an empty ring; the 64th sample therefore
    // pushes the oldest out.
    if (record.writeIndex == record.readIndex) record.readIndex = (record.readIndex + 1) % TOUCH_RING_SIZE;
    if (record.Count() < 2) return;
    const TouchSample& before = record.Back(1);
    // Moving from 96 to 144 pixels at 96 dpi is 0.5 inch; over 20000 microseconds that gives 25
    // inches per second. Two samples with the same time keep velocity 0 instead of dividing by
    // zero.
    const double seconds = double(now - before.time) / 1e6;
    if (seconds == 0.0) return;
    sample.velocityX = float((sample.inchX - before.inchX) / seconds);
    sample.velocityY = float((sample.inchY - before.inchY) / seconds);
}

void TouchHistory_Update(int64_t now) {
    using namespace touch_history;
    // This must come before the loop that ends records, or a lift would vanish before a reader saw
    // it. From here until RebuildView, g_view may hold pointers to freed records.
    std::erase_if(g_records, [](const std::unique_ptr<TouchRecord>& record) { return record->ended; });
    for (const auto& record : g_records) {
        if (FingerDown(record->device)) {
            TouchRecord_AddSample(*record, now, Input_DeviceRawX(record->device), Input_DeviceRawY(record->device));
        } else {
            // No sample is taken at the lift, so Back(0) stays the last position seen while the
            // finger was down.
            record->ended = true;
            record->endTime = now;
        }
    }
    for (int32_t device = 0; device < IO_POINTER_DEVICES; ++device) {
        if (!FingerDown(device) || HasRecord(device)) continue;
        auto record = std::make_unique<TouchRecord>();
        record->device = device;
        record->serial = g_nextSerial;
        // The counter only grows; past the int32 range it starts again.
        g_nextSerial = g_nextSerial == INT32_MAX ? 0 : g_nextSerial + 1;
        TouchRecord_AddSample(*record, now, Input_DeviceRawX(device), Input_DeviceRawY(device));
        record->start = record->Back(0);
        g_records.push_back(std::move(record));
    }
    RebuildView();
}

const std::vector<TouchRecord*>& TouchHistory_Records() { return touch_history::g_view; }

const TouchRecord* TouchHistory_Find(int32_t serial) {
    for (const TouchRecord* record : touch_history::g_view)
        if (record->serial == serial) return record;
    return nullptr;
}

void TouchHistory_Clear() {
    touch_history::g_records.clear();
    touch_history::g_view.clear();
    touch_history::g_nextSerial = 0;
}
