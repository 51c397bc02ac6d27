// Files that appear only when complete: written under a temporary name beside the destination, renamed
// into place on success, and removed on failure, on Ctrl-C and on SIGTERM.
#pragma once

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
    explicit OutputFile(std::string destination);  // throws Error when the destination's folder is missing
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    const std::string& tempPath() const { return temp_; }
    void commit();

private:
    std::string destination_;
    std::string temp_;
    int slot_ = -1;
    bool committed_ = false;
};

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes);
void writeText(const std::string& path, const std::string& text);
// The whole of a file of at most maxBytes; a larger one is refused before it is read ("'x' holds more
// than 64 MiB: too large for a preset", what naming what it was meant to be).
std::vector<uint8_t> readBytes(const std::string& path, size_t maxBytes, const std::string& what);

}  // namespace zel::tool
