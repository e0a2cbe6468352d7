// A compiled-code descriptor for tests whose scripts are native functions:
// entry i is named prefix + i and runs the function the test gives for it.
#pragma once

#include <cstdint>
#include <string>

#include "runner/vm/code.h"
#include "runner/vm/code_interface.h"

template <int32_t Count>
class NativeScriptTable {
public:
    // Fills the table, functionOf(i) giving entry i's function, and installs
    // it as the game's compiled code. The table must outlive its use.
    template <typename FunctionOf>
    void Install(const char* prefix, FunctionOf functionOf) {
        for (int32_t i = 0; i < Count; ++i) {
            names_[i] = prefix + std::to_string(i);
            scripts_[i] = ScriptTableRecord{names_[i].c_str(), functionOf(i), nullptr};
        }
        descriptor_ = GameDescriptor{};
        descriptor_.scriptCount = Count;
        descriptor_.scriptTable = scripts_;
        Code_SetDescriptor(&descriptor_);
    }

private:
    std::string names_[Count];
    ScriptTableRecord scripts_[Count]{};
    GameDescriptor descriptor_{};
};
