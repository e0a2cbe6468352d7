// A fixed list of steps run once through, such as the runner's shutdown. A
// step may raise, and the handler of that error may run the list again
// (the fatal-error handler shuts the runner down): that run goes on after
// the step that raised, whether the raise left the first run or the handler
// was called from inside the step, so no step runs twice. Main thread only.
#pragma once

#include <cstddef>
#include <span>

class StepList {
public:
    using Step = void (*)();
    explicit StepList(std::span<const Step> steps) : steps_(steps) {}

    // Runs the steps not yet run in this pass through the list; the pass
    // ends when the last step returns.
    void Run() {
        if (!running_) {
            running_ = true;
            next_ = 0;
        }
        while (next_ < steps_.size()) steps_[next_++]();
        running_ = false;
    }

private:
    std::span<const Step> steps_;
    size_t next_ = 0;
    bool running_ = false;
};
