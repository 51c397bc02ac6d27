// Output files written as the user's files should be: an unnamed (or unpredictably named, exclusively
// created) temporary file flushed to disk and renamed into place, pipes and devices written through, and
// the signal handler that removes named temporary files on interruption.
#include "output_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <utility>

namespace zel::tool {

namespace {

// Named temporary files still open, for the signal handlers; they may run at any instruction, so they
// only read these pointers and call unlink(), both safe in a handler. Unnamed ones vanish by themselves.
constexpr size_t kMaxOpenFiles = 16;
std::array<std::atomic<const char*>, kMaxOpenFiles> gOpenTemps{};

void removeOpenTemps() {
    for (auto& slot : gOpenTemps)
        if (const char* p = slot.load()) ::unlink(p);
}

extern "C" void removeTempsAndDie(int sig) {
    removeOpenTemps();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// A crash (most likely inside a plug-in) removes the temporary files too, then goes on to the handler that
// was there before (the tool's own report, or a sanitizer's) or to the default action.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kInterruptSignals[] = {SIGINT, SIGTERM, SIGHUP};
std::array<struct sigaction, std::size(kCrashSignals)> gPreviousCrashHandlers{};

extern "C" void removeTempsAndCrash(int sig, siginfo_t* info, void* context) {
    removeOpenTemps();
    for (size_t i = 0; i < std::size(kCrashSignals); ++i) {
        if (kCrashSignals[i] != sig) continue;
        const struct sigaction& previous = gPreviousCrashHandlers[i];
        if ((previous.sa_flags & SA_SIGINFO) && previous.sa_sigaction) {
            previous.sa_sigaction(sig, info, context);
            return;
        }
        if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
            previous.sa_handler(sig);
            return;
        }
    }
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void installInterruptHandlers() {
    static const bool installed = [] {
        struct sigaction sa {};
        sa.sa_handler = removeTempsAndDie;
        sigemptyset(&sa.sa_mask);
        for (int sig : kInterruptSignals) ::sigaction(sig, &sa, nullptr);
        struct sigaction crash {};
        crash.sa_sigaction = removeTempsAndCrash;
        crash.sa_flags = SA_SIGINFO;
        sigemptyset(&crash.sa_mask);
        for (size_t i = 0; i < std::size(kCrashSignals); ++i)
            ::sigaction(kCrashSignals[i], &crash, &gPreviousCrashHandlers[i]);
        return true;
    }();
    (void)installed;
}

int registerTemp(const char* path) {
    for (size_t i = 0; i < kMaxOpenFiles; ++i) {
        const char* expected = nullptr;
        if (gOpenTemps[i].compare_exchange_strong(expected, path)) return static_cast<int>(i);
    }
    return -1;
}

void unregisterTemp(int slot) {
    if (slot >= 0) gOpenTemps[static_cast<size_t>(slot)].store(nullptr);
}

// Ctrl-C between linking the finished file under a temporary name and renaming it into place would leave
// that name behind: the interruption waits until the rename is done.
class InterruptsHeld {
public:
    InterruptsHeld() {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : kInterruptSignals) sigaddset(&set, sig);
        ::sigprocmask(SIG_BLOCK, &set, &previous_);
    }
    ~InterruptsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    InterruptsHeld(const InterruptsHeld&) = delete;
    InterruptsHeld& operator=(const InterruptsHeld&) = delete;

private:
    sigset_t previous_{};
};

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A name beside path that nobody can guess: 64 random bits.
std::string unpredictableName(const std::string& path) {
    uint64_t bits = 0;
    if (::getrandom(&bits, sizeof bits, 0) != static_cast<ssize_t>(sizeof bits)) {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        bits = (static_cast<uint64_t>(::getpid()) << 32 ^ static_cast<uint64_t>(now.tv_nsec)) * 0x9E3779B97F4A7C15ull;
    }
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".zel-%016llx.tmp", static_cast<unsigned long long>(bits));
    return path + suffix;
}

std::string linkTarget(const std::string& path) {
    std::array<char, PATH_MAX> buf{};
    const ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size() - 1);
    return n > 0 ? std::string(buf.data(), static_cast<size_t>(n)) : std::string();
}

// What a kind of file that is neither regular, a pipe nor a character device is called in a message.
const char* refusedKind(mode_t mode) {
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

}  // namespace

OutputFile::OutputFile(std::string destination, Temporary temporary)
    : destination_(std::move(destination)), target_(destination_) {
    installInterruptHandlers();
    struct stat st {};
    if (::lstat(destination_.c_str(), &st) != 0) {
        if (errno != ENOENT) fail(std::strerror(errno));
        folder_ = folderOf(destination_);
        if (!isFolder(folder_)) fail("the folder '" + folder_ + "' does not exist");
        openTemporary(temporary);
        return;
    }
    if (S_ISLNK(st.st_mode)) {
        // The link stays; what it points to is written.
        if (::stat(destination_.c_str(), &st) != 0)
            fail("it is a symbolic link to '" + linkTarget(destination_) + "', which does not exist");
        if (S_ISREG(st.st_mode)) {
            char* real = ::realpath(destination_.c_str(), nullptr);
            if (!real) fail(std::strerror(errno));
            target_ = real;
            std::free(real);
        }
    }
    if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) {
        openThrough(S_ISFIFO(st.st_mode) ? "a pipe" : "a character device");
        return;
    }
    if (S_ISDIR(st.st_mode)) fail("it is a folder");
    if (!S_ISREG(st.st_mode))
        fail(std::string("it is ") + refusedKind(st.st_mode) + "; zel writes files, pipes and character devices");
    replaces_ = true;
    uid_ = st.st_uid;
    gid_ = st.st_gid;
    mode_ = st.st_mode & 07777;
    folder_ = folderOf(target_);
    openTemporary(temporary);
}

OutputFile::~OutputFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!named_.empty() && !committed_) ::unlink(named_.c_str());
    unregisterTemp(slot_);
}

void OutputFile::fail(const std::string& why) const { throw Error("cannot write '" + destination_ + "': " + why); }

void OutputFile::openThrough(const char* kind) {
    throughKind_ = kind;
    fd_ = ::open(destination_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) fail(std::strerror(errno));
}

// An unnamed file in the destination's folder where the file system has them (nothing is left behind
// even by kill -9), else one created exclusively under an unpredictable name, never through a link. A
// file that replaces another is private (0600) until it takes the other's mode; a new one gets the
// umask's mode at once.
void OutputFile::openTemporary(Temporary temporary) {
    const mode_t mode = replaces_ ? 0600 : 0666;
    if (temporary == Temporary::Unnamed && ::access("/proc/self/fd", X_OK) == 0) {
        fd_ = ::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
        if (fd_ >= 0) return;
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) fail(std::strerror(errno));
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        named_ = unpredictableName(target_);
        fd_ = ::open(named_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd_ >= 0) {
            slot_ = registerTemp(named_.c_str());
            return;
        }
        if (errno != EEXIST) break;
    }
    const int err = errno;
    named_.clear();
    fail(std::strerror(err));
}

bool OutputFile::writeAll(const void* data, size_t size) noexcept {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd_, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            lastErrno_ = errno;
            return false;
        }
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

std::string OutputFile::lastError() const { return std::strerror(lastErrno_); }

void OutputFile::write(const void* data, size_t size) {
    if (!writeAll(data, size)) fail(std::strerror(errno));
}

// The owner first: changing it clears the set-id bits. Where the owner cannot be kept (we are not root),
// the group may still be, and set-id bits are dropped rather than given to another owner.
void OutputFile::keepOwnerAndMode() {
    if (!replaces_) return;
    if (::fchown(fd_, uid_, gid_) != 0) (void)::fchown(fd_, static_cast<uid_t>(-1), gid_);
    struct stat now {};
    mode_t mode = mode_;
    if (::fstat(fd_, &now) == 0 && (now.st_uid != uid_ || now.st_gid != gid_)) mode &= ~mode_t{S_ISUID | S_ISGID};
    if (::fchmod(fd_, mode) != 0) fail(std::strerror(errno));
}

void OutputFile::linkIntoPlace() {
    if (!named_.empty()) {
        if (::rename(named_.c_str(), target_.c_str()) != 0) fail(std::strerror(errno));
        return;
    }
    const InterruptsHeld held;
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    std::string name;
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = unpredictableName(target_);
        // Through /proc as anyone may; straight from the descriptor where /proc will not (root may).
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
        if (errno != EEXIST && ::linkat(fd_, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) break;
        if (errno != EEXIST) fail(std::strerror(errno));
        name.clear();
    }
    if (name.empty()) fail(std::strerror(EEXIST));
    if (::rename(name.c_str(), target_.c_str()) != 0) {
        const int err = errno;
        ::unlink(name.c_str());
        fail(std::strerror(err));
    }
}

// The data is on disk before the rename, and the rename is on disk after it: a power loss leaves the old
// file or the new one, never an empty one.
void OutputFile::commit() {
    if (writesThrough()) {
        const int fd = std::exchange(fd_, -1);
        committed_ = true;
        if (::close(fd) != 0 && errno != EINTR) fail(std::strerror(errno));
        return;
    }
    if (::fsync(fd_) != 0) fail(std::strerror(errno));
    keepOwnerAndMode();
    linkIntoPlace();
    committed_ = true;
    unregisterTemp(slot_);
    slot_ = -1;
    ::close(std::exchange(fd_, -1));
    const int folder = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        (void)::fsync(folder);
        ::close(folder);
    }
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    OutputFile out(path);
    out.write(bytes.data(), bytes.size());
    out.commit();
}

void writeText(const std::string& path, const std::string& text) {
    writeBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> readBytes(const std::string& path, size_t maxBytes, const std::string& what) {
    const std::string tooLarge =
        "'" + path + "' holds more than " + std::to_string(maxBytes >> 20) + " MiB: too large for " + what;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && static_cast<uintmax_t>(st.st_size) > maxBytes)
        throw Error(tooLarge);
    if (isFolder(path)) throw Error("cannot read '" + path + "': it is a folder");
    std::ifstream f(path, std::ios::binary);
    if (!f) throw Error("cannot read '" + path + "': " + std::strerror(errno));
    // Read in pieces with the limit checked as it grows: a pipe or a device has no size to check first.
    std::vector<uint8_t> bytes;
    char piece[65536];
    while (f.read(piece, sizeof piece) || f.gcount() > 0) {
        if (bytes.size() + static_cast<size_t>(f.gcount()) > maxBytes) throw Error(tooLarge);
        bytes.insert(bytes.end(), piece, piece + f.gcount());
    }
    if (f.bad()) throw Error("cannot read '" + path + "'");
    return bytes;
}

}  // namespace zel::tool
