// zel's view of one plug-in: the project's host harness loads the library and owns the instance; this
// class answers the plug-in as zel's host and wraps every request the tool makes. Nothing the plug-in
// hands back is trusted: texts are read with a bound, pointers are checked and exceptions are stopped
// at the call and turned into one line for the user.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "harness/instance.h"
#include "harness/library.h"
#include "zel/vst2/abi.h"

namespace zel::tool {

// Every failure the user should see as one line: the message says what went wrong and with which file.
struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Host {
public:
    explicit Host(const std::string& path);  // a library path; findPlugin turns a bare name into one
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    const std::string& path() const { return path_; }

    // Identity and layout, as the record and the dispatcher report them.
    std::string effectName();
    std::string vendor();
    std::string product();
    intptr_t vendorVersion();
    intptr_t vstVersion();
    intptr_t category();
    intptr_t tailSize();
    int canDo(const char* what);
    std::string displayName();  // effect name, else product, else the file name

    int32_t uniqueId() const { return effect_->uniqueID; }
    int32_t version() const { return effect_->version; }
    int32_t flags() const { return effect_->flags; }
    int numParams() const { return numParams_; }
    int numPrograms() const { return effect_->numPrograms; }
    int numInputs() const { return numInputs_; }
    int numOutputs() const { return numOutputs_; }
    int initialDelay() const { return effect_->initialDelay; }
    bool hasChunks() const { return (effect_->flags & vst2::effFlagsProgramChunks) != 0; }
    vst2::AEffect* record() const { return effect_; }  // for callers that drive the record directly
    harness::Instance& instance() const { return *instance_; }

    // Parameters by index.
    std::string paramName(int index);
    std::string paramLabel(int index);
    std::string paramDisplay(int index);
    float getParameter(int index);
    void setParameter(int index, float normalised);
    bool stringToParameter(int index, const std::string& text);

    // Programs.
    int program();
    void setProgram(int index);
    std::string programName(int index);

    // State chunk (preset = the single-program request, else the bank request).
    std::vector<uint8_t> getChunk(bool preset);
    bool setChunk(const std::vector<uint8_t>& chunk, bool preset);

    // The SDK tool requests; empty or false when the plug-in does not answer them.
    bool hasSdkTools();
    const std::string& describeText();
    const nlohmann::ordered_json* descriptor();
    std::string paramId(int index);
    std::optional<std::vector<float>> plainValues();
    bool setPlainValues(const std::vector<float>& values);

    // Finds a parameter by id, exact name, name ignoring case, or decimal index; -1 when none matches.
    int findParam(const std::string& key);

    // Processing. start() sets rate and block size and switches processing on; process() hands one block
    // of at most the block size. Channel pointers: numInputs() inputs and numOutputs() outputs.
    void start(double sampleRate, int blockSize);
    void stop();
    void process(float** inputs, float** outputs, int frames);
    bool running() const { return running_; }
    double sampleRate() const { return sampleRate_; }
    int blockSize() const { return blockSize_; }

    // Answers the plug-in's requests to its host.
    intptr_t answerHost(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);

private:
    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f);
    std::string textRequest(int32_t opcode, int32_t index, size_t limit);
    intptr_t sdkTool(int command, void* data);
    void loadDescriptor();

    std::string path_;
    std::unique_ptr<harness::Library> library_;
    std::unique_ptr<harness::Instance> instance_;  // closed before the library goes
    vst2::AEffect* effect_ = nullptr;              // the instance's record once it passed the checks
    int numParams_ = 0;
    int numInputs_ = 0;
    int numOutputs_ = 0;
    bool running_ = false;
    double sampleRate_ = 44100.0;
    int blockSize_ = 512;
    vst2::VstTimeInfo timeInfo_{};

    bool descriptorLoaded_ = false;
    std::string describeText_;
    std::optional<nlohmann::ordered_json> descriptor_;
    std::vector<std::string> ids_;
};

// The four-character code as text when it is printable ("OvEq"), else empty.
std::string fourCCText(int32_t code);

// From now on a crash of the process (most likely inside a plug-in) is named in words on standard error
// before the process dies of the signal as it would have. Sanitizer builds keep their own reports.
void reportCrashesInWords();

}  // namespace zel::tool
