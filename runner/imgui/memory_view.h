// The overlay's "Memory" window: the used and pool memory and the
// collector's figures, each with a history of the last frames drawn and its
// graph, and buttons that force a full collection or switch the collector
// on and off. Main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "runner/imgui/debug_overlay.h"

// The room of each history; the oldest entry goes once it holds one less.
constexpr int32_t MEMORY_VIEW_HISTORY_SIZE = 1000;

// A history of at most MEMORY_VIEW_HISTORY_SIZE - 1 entries, oldest first.
template <typename T>
class MemoryViewHistory {
public:
    MemoryViewHistory() { entries_.reserve(MEMORY_VIEW_HISTORY_SIZE); }
    void Add(T value) {
        if (entries_.size() >= size_t(MEMORY_VIEW_HISTORY_SIZE - 1)) entries_.erase(entries_.begin());
        entries_.push_back(value);
    }
    const std::vector<T>& Entries() const { return entries_; }
    void Clear() { entries_.clear(); }

private:
    std::vector<T> entries_;
};

class VNMemoryView final : public VNDebugWindowBase {
public:
    VNMemoryView(const char* title, uint32_t windowBit);
    void Draw() override;
    // Runs the collection the "Force Collection" button asked for, outside
    // the window's drawing.
    void AfterDraw() override;

    MemoryViewHistory<double> allocatedMB;
    MemoryViewHistory<double> poolMB;
    MemoryViewHistory<uint32_t> objectsTouched;
    MemoryViewHistory<uint32_t> objectsCollected;
    int32_t framesDrawn = 0;

private:
    void Sample();
    void DrawMemory();
    void DrawCollector();

    int64_t usedBytes_ = 0;
    int64_t poolBytes_ = 0;
    bool collectRequested_ = false;
};
