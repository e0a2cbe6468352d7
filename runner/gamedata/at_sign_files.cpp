// The "@" file rule over the working folder. The folders are walked with
// descriptors opened without following links, so that a link planted in the
// folder cannot carry a file outside it.
#include "runner/gamedata/at_sign_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "runner/vm/console.h"

namespace {

// Descriptor that closes itself.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { Reset(-1); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return fd_; }
    void Reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// Hidden (a leading "."), read-only (no owner write permission) and
// everything that is not a plain file are left alone.
bool IsMovable(int folder, const char* name) {
    if (name[0] == '.') return false;
    struct stat info {};
    if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
    return S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR) != 0;
}

// Moves without replacing: an existing target keeps its contents.
bool MoveNoReplace(int fromFolder, const char* from, int toFolder, const char* to) {
    if (::renameat2(fromFolder, from, toFolder, to, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // File systems without the no-replace switch: check first.
    struct stat info {};
    if (::fstatat(toFolder, to, &info, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) return false;
    return ::renameat(fromFolder, from, toFolder, to) == 0;
}

bool MoveOne(int folder, const char* name, const std::vector<std::string>& parts) {
    Fd current(::dup(folder));
    if (current.Get() < 0) return false;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        // A folder that exists already is used as it is (a failure here is
        // caught by the open below).
        ::mkdirat(current.Get(), parts[i].c_str(), 0777);
        const int next = ::openat(current.Get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            g_pDebugConsole->Output("Not moving %s: %s is not a folder inside the working folder\n", name,
                                    parts[i].c_str());
            return false;
        }
        current.Reset(next);
    }
    if (!MoveNoReplace(folder, name, current.Get(), parts.back().c_str())) {
        g_pDebugConsole->Output("Not moving %s: %s\n", name, std::strerror(errno));
        return false;
    }
    return true;
}

}  // namespace

AtSignName AtSignFiles_Split(const char* name, std::vector<std::string>* parts) {
    if (!name || !std::strchr(name, '@')) return AtSignName::Plain;
    std::vector<std::string> split;
    const char* start = name;
    for (const char* p = name;; ++p) {
        if (*p != '@' && *p != '\0') continue;
        split.emplace_back(start, size_t(p - start));
        const std::string& part = split.back();
        if (part.empty() || part == "." || part == "..") return AtSignName::Rejected;
        if (*p == '\0') break;
        start = p + 1;
    }
    if (parts) *parts = std::move(split);
    return AtSignName::Split;
}

int32_t Platform_MoveAtSignFiles(const char* folder) {
    Fd root(::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root.Get() < 0) return 0;
    // The names are taken first: moving while reading the folder could show
    // the reader entries twice or not at all.
    std::vector<std::string> names;
    {
        const int listingFd = ::dup(root.Get());
        DIR* listing = listingFd >= 0 ? ::fdopendir(listingFd) : nullptr;
        if (!listing) {
            if (listingFd >= 0) ::close(listingFd);
            return 0;
        }
        while (const dirent* entry = ::readdir(listing)) names.emplace_back(entry->d_name);
        ::closedir(listing);
    }
    int32_t moved = 0;
    for (const std::string& name : names) {
        std::vector<std::string> parts;
        const AtSignName kind = AtSignFiles_Split(name.c_str(), &parts);
        if (kind == AtSignName::Plain || !IsMovable(root.Get(), name.c_str())) continue;
        if (kind == AtSignName::Rejected) {
            g_pDebugConsole->Output("Not moving %s: its name has an empty, \".\" or \"..\" part\n", name.c_str());
            continue;
        }
        if (MoveOne(root.Get(), name.c_str(), parts)) ++moved;
    }
    return moved;
}
