// Output files written under a temporary name, and the signal handler that removes them on interruption.
#include "output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace zel::tool {

namespace {

// Temporary files still open, for the signal handlers; they may run at any instruction, so they only read
// these pointers and call unlink(), both safe in a handler.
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
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &sa, nullptr);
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
    installInterruptHandlers();
    for (size_t i = 0; i < kMaxOpenFiles; ++i) {
        const char* expected = nullptr;
        if (gOpenTemps[i].compare_exchange_strong(expected, path)) return static_cast<int>(i);
    }
    return -1;
}

void unregisterTemp(int slot) {
    if (slot >= 0) gOpenTemps[static_cast<size_t>(slot)].store(nullptr);
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

OutputFile::OutputFile(std::string destination) : destination_(std::move(destination)) {
    const std::string folder = folderOf(destination_);
    if (!isFolder(folder))
        throw Error("cannot write '" + destination_ + "': the folder '" + folder + "' does not exist");
    if (isFolder(destination_)) throw Error("cannot write '" + destination_ + "': it is a folder");
    temp_ = destination_ + ".zel-" + std::to_string(::getpid()) + ".tmp";
    slot_ = registerTemp(temp_.c_str());
}

OutputFile::~OutputFile() {
    if (!committed_) std::remove(temp_.c_str());
    unregisterTemp(slot_);
}

void OutputFile::commit() {
    if (std::rename(temp_.c_str(), destination_.c_str()) != 0)
        throw Error("cannot write '" + destination_ + "': " + std::strerror(errno));
    committed_ = true;
    unregisterTemp(slot_);
    slot_ = -1;
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    OutputFile out(path);
    {
        std::ofstream f(out.tempPath(), std::ios::binary | std::ios::trunc);
        if (!f) throw Error("cannot write '" + path + "': " + std::strerror(errno));
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        f.flush();
        if (!f) throw Error("cannot write '" + path + "': " + std::strerror(errno));
    }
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
