// Files that appear only when complete. A regular file (or the target of a symbolic link to one) is
// written into an unnamed or unpredictably named temporary file beside it, flushed to disk and renamed
// into place on success, keeping the old file's mode and owner; it is removed on failure, on Ctrl-C and on
// SIGTERM. A pipe or a character device (`/dev/null`) is written through. Anything else is refused.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host.h"

namespace zel::tool {

// Without commit() the temporary file is removed, also when the process is interrupted: SIGINT, SIGTERM
// and SIGHUP remove every temporary file still open and then end the process as the signal would have,
// and a crash removes them before it is reported.
class OutputFile {
public:
    // How the temporary file is made: unnamed where the file system and /proc allow it, else under a
    // name; Named makes it named everywhere.
    enum class Temporary { Unnamed, Named };

    // Throws Error when the destination's folder is missing, when it is a folder, a socket or a block
    // device, a symbolic link to nothing, or when no temporary file can be made beside it.
    explicit OutputFile(std::string destination, Temporary temporary = Temporary::Unnamed);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Open for reading and writing (a pipe or a device: writing only).
    int fd() const { return fd_; }
    // A pipe or a character device, written through: the data reaches it as it is written.
    bool writesThrough() const { return throughKind_ != nullptr; }
    // "a pipe" or "a character device" when written through.
    const char* kindName() const { return throughKind_ ? throughKind_ : "a file"; }

    // All of size bytes, or false with errno and lastError() set; never throws, for C callbacks.
    bool writeAll(const void* data, size_t size) noexcept;
    // Why the last failed writeAll() failed, in words.
    std::string lastError() const;
    void write(const void* data, size_t size);  // throws Error
    void commit();

private:
    void openThrough(const char* kind);
    void openTemporary(Temporary temporary);
    void keepOwnerAndMode();
    void linkIntoPlace();
    [[noreturn]] void fail(const std::string& why) const;

    std::string destination_;  // as the user gave it, for messages
    std::string target_;       // the file replaced: the destination, or the end of its symbolic links
    std::string folder_;
    std::string named_;  // a named temporary file, where the file system has no unnamed ones
    const char* throughKind_ = nullptr;
    bool replaces_ = false;  // an earlier regular file is there
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    mode_t mode_ = 0;
    int fd_ = -1;
    int slot_ = -1;
    int lastErrno_ = 0;
    bool committed_ = false;
};

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes);
void writeText(const std::string& path, const std::string& text);
// The whole of a file of at most maxBytes; a larger one is refused before it is read ("'x' holds more
// than 64 MiB: too large for a preset", what naming what it was meant to be).
std::vector<uint8_t> readBytes(const std::string& path, size_t maxBytes, const std::string& what);

}  // namespace zel::tool
