// HOME, XDG_DATA_HOME (root/data) and TMPDIR (root/tmp) pointed inside a
// test's own folder, so that a runner started by the test keeps its save
// area and temporary folder there; put back when the scope ends.
#pragma once

#include <stdlib.h>

#include <optional>
#include <string>
#include <vector>

class HomeEnvironment {
public:
    explicit HomeEnvironment(const std::string& root) {
        for (const char* name : kNames) {
            const char* value = getenv(name);
            saved_.push_back(value != nullptr ? std::optional<std::string>(value) : std::nullopt);
        }
        setenv("HOME", root.c_str(), 1);
        setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        setenv("TMPDIR", (root + "/tmp").c_str(), 1);
    }
    ~HomeEnvironment() {
        for (size_t i = 0; i < saved_.size(); ++i) {
            if (saved_[i]) setenv(kNames[i], saved_[i]->c_str(), 1);
            else unsetenv(kNames[i]);
        }
    }
    HomeEnvironment(const HomeEnvironment&) = delete;
    HomeEnvironment& operator=(const HomeEnvironment&) = delete;

private:
    static constexpr const char* kNames[] = {"HOME", "XDG_DATA_HOME", "TMPDIR"};
    std::vector<std::optional<std::string>> saved_;
};
