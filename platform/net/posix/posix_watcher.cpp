// The interface watcher: a thread that listens on a netlink socket for IPv6
// addresses coming and going and reports each burst through the callback. It
// touches nothing else; a pipe wakes it to stop.
#include <fcntl.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/net/posix/posix_net.h"
#include "runner/core/platform.h"

namespace {

struct Watcher {
    PlatformThread thread;
    int netlink = -1;
    int wake[2] = {-1, -1};
    void (*onChange)() = nullptr;
};

// Started and stopped on the main thread only.
Watcher* g_watcher = nullptr;

int64_t WatchRoutine(void* argument) {
    Watcher* watcher = static_cast<Watcher*>(argument);
    char buffer[4096];
    for (;;) {
        pollfd fds[2] = {{watcher->netlink, POLLIN, 0}, {watcher->wake[0], POLLIN, 0}};
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return 1;
        }
        if (fds[1].revents != 0) return 0;
        if (fds[0].revents & (POLLERR | POLLNVAL)) return 1;
        bool changed = false;
        // Drain the burst; a full buffer (ENOBUFS) also means something changed.
        for (;;) {
            const ssize_t got = ::recv(watcher->netlink, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got > 0 || (got < 0 && errno == ENOBUFS)) {
                changed = true;
                continue;
            }
            break;
        }
        if (changed) watcher->onChange();
    }
}

void CloseAll(Watcher* watcher) {
    if (watcher->netlink >= 0) ::close(watcher->netlink);
    if (watcher->wake[0] >= 0) ::close(watcher->wake[0]);
    if (watcher->wake[1] >= 0) ::close(watcher->wake[1]);
    delete watcher;
}

}  // namespace

bool PosixNet_StartWatcher(void (*onChange)()) {
    if (g_watcher) return true;
    if (!onChange) return false;
    Watcher* watcher = new Watcher();
    watcher->onChange = onChange;
    watcher->netlink = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_IPV6_IFADDR;
    if (watcher->netlink < 0 ||
        ::bind(watcher->netlink, reinterpret_cast<sockaddr*>(&local), sizeof local) < 0 ||
        ::pipe2(watcher->wake, O_CLOEXEC) < 0) {
        const int error = errno;
        CloseAll(watcher);
        errno = error;
        return false;
    }
    if (!watcher->thread.Start(WatchRoutine, watcher, "Network Watcher", 1)) {
        CloseAll(watcher);
        return false;
    }
    g_watcher = watcher;
    return true;
}

void PosixNet_StopWatcher() {
    Watcher* watcher = g_watcher;
    if (!watcher) return;
    g_watcher = nullptr;
    const char stop = 1;
    while (::write(watcher->wake[1], &stop, 1) < 0 && errno == EINTR) {
    }
    watcher->thread.Join();
    watcher->thread.Close();
    CloseAll(watcher);
}
