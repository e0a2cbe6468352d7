// A peer process of the socket tests: tests/net/servers/ws_client.py (or
// another script there) run by
// Debian's python3 (with python3-websockets), its output lines read while
// the test runs the networking pass, so that the in-process server answers
// it. Loopback only; the peer bounds its own waits.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace socket_tests {

class PythonPeer {
public:
    // Starts the client on the port with the scenario; false when it could
    // not be started.
    bool Start(int32_t port, const char* scenario) {
        return StartScript("ws_client.py", {std::to_string(port), scenario});
    }
    // Starts another script of tests/net/servers with its arguments.
    bool StartScript(const char* name, const std::vector<std::string>& arguments) {
        int fds[2];
        if (pipe(fds) != 0) return false;
        pid_ = fork();
        if (pid_ < 0) return false;
        if (pid_ == 0) {
            dup2(fds[1], STDOUT_FILENO);
            close(fds[0]);
            close(fds[1]);
            const std::string script = std::string(VANDREL_SOURCE_DIR) + "/tests/net/servers/" + name;
            std::vector<char*> argv = {const_cast<char*>("python3"), const_cast<char*>(script.c_str())};
            for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            execv("/usr/bin/python3", argv.data());
            _exit(127);
        }
        close(fds[1]);
        out_ = fds[0];
        fcntl(out_, F_SETFL, O_NONBLOCK);
        return true;
    }
    ~PythonPeer() { Finish([] {}); }

    // Runs pass() until the peer has exited (ten seconds at most); its
    // whole output.
    const std::string& Finish(const std::function<void()>& pass) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (out_ >= 0 && std::chrono::steady_clock::now() < end) {
            pass();
            ReadSome(2);
        }
        if (pid_ > 0) {
            if (out_ >= 0) kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        if (out_ >= 0) close(out_);
        out_ = -1;
        return text_;
    }
    // Runs pass() until the output holds the text (ten seconds at most).
    bool WaitFor(const std::string& line, const std::function<void()>& pass) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (text_.find(line) == std::string::npos && out_ >= 0 && std::chrono::steady_clock::now() < end) {
            pass();
            ReadSome(2);
        }
        return text_.find(line) != std::string::npos;
    }
    const std::string& text() const { return text_; }
    // Ends the peer at once (a server that would run on).
    void Kill() {
        if (pid_ > 0) kill(pid_, SIGKILL);
        Finish([] {});
    }

private:
    void ReadSome(int waitMs) {
        pollfd entry{out_, POLLIN, 0};
        if (poll(&entry, 1, waitMs) <= 0) return;
        char chunk[4096];
        const ssize_t got = read(out_, chunk, sizeof chunk);
        if (got > 0) {
            text_.append(chunk, size_t(got));
        } else if (got == 0) {
            close(out_);
            out_ = -1;
        }
    }

    pid_t pid_ = -1;
    int out_ = -1;
    std::string text_;
};

}  // namespace socket_tests
