// A full disk for the write tests: while a FullDisk lives, the process may
// not grow a file past the given size (writes past it come up short instead
// of raising SIGXFSZ).
#pragma once

#include <sys/resource.h>

#include <csignal>

class FullDisk {
public:
    explicit FullDisk(rlim_t bytes) {
        ok_ = getrlimit(RLIMIT_FSIZE, &previous_) == 0;
        handler_ = signal(SIGXFSZ, SIG_IGN);
        struct rlimit limited = previous_;
        limited.rlim_cur = bytes;
        ok_ = ok_ && setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FullDisk() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        signal(SIGXFSZ, handler_);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;
    // Whether the limit is in force.
    bool Ok() const { return ok_; }

private:
    struct rlimit previous_ {};
    void (*handler_)(int) = nullptr;
    bool ok_ = false;
};
