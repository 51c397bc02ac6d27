// The fixture of the zel tool tests: runs the built zel as a user does, in a fresh folder, and reads what
// it writes.
#pragma once

#include <cairo.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zeltest {

namespace fs = std::filesystem;

// The first two paths are macros set by the build, so the tests run the binary and plug-in it
// names. The other two are fixed install locations that may be absent, so tests check exists()
// before using them.
inline const std::string kZel = ZEL_BINARY;
inline const std::string kOrvane = ORVANE_PLUGIN;
inline const std::string kZamEq = "/usr/lib/vst/ZamEQ2-vst.so";
inline const std::string kLspEq = "/usr/lib/vst/lsp-plugins/para-equalizer-x16-stereo.so";

struct Result {
    // Stays -1 when the shell cannot be started or does not exit normally, so a check for code 0
    // fails then too.
    int code = -1;
    std::string out, err;
};

// A single quote cannot be escaped inside single quotes, so the quoting is closed, an escaped
// quote added and the quoting reopened: it's becomes 'it'\''s'.
inline std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// A file that cannot be opened gives an empty string, not an error.
inline std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

class ZelTool : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so the template must be a writable array.
        char tmpl[] = "/tmp/zel-tool-test-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string path(const std::string& name) const { return dir + "/" + name; }

    // Standard output comes back through the pipe while standard error goes to a file, so the tool
    // cannot block on one stream while the other is being read.
    Result zel(const std::vector<std::string>& args) const {
        std::string cmd = environment + quote(kZel);
        for (const auto& a : args) cmd += " " + quote(a);
        const std::string errFile = path("stderr.txt");
        cmd += " 2>" + quote(errFile);
        Result r;
        FILE* p = ::popen(cmd.c_str(), "r");
        if (!p) return r;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
        // pclose waits for the command to end, so the error file is complete when it is read
        // below.
        const int status = ::pclose(p);
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.err = slurp(errFile);
        // Removed so that filesHere() does not count it among the files of the test.
        std::remove(errFile.c_str());
        return r;
    }

    // A WAV file written here, not by the tool under test.
    std::string writeSine(const std::string& name, double hz, int rate, int channels, int frames, double peak,
                          int format = SF_FORMAT_WAV | SF_FORMAT_PCM_24) const {
        // Every channel gets the same sine, whose RMS is peak / sqrt(2): a peak of 0.25 gives
        // about -15.05 dB.
        const std::string p = path(name);
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = channels;
        info.format = format;
        SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
        EXPECT_NE(f, nullptr);
        std::vector<float> s(static_cast<size_t>(frames * channels));
        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c)
                s[static_cast<size_t>(i * channels + c)] =
                    static_cast<float>(peak * std::sin(2.0 * std::numbers::pi * hz * i / rate));
        sf_writef_float(f, s.data(), frames);
        sf_close(f);
        return p;
    }

    std::vector<std::string> filesHere() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        return names;
    }

    std::string dir;
    // Goes before the command unquoted, so a test must quote the values itself and end with a
    // space.
    std::string environment;  // prefix of the command line, e.g. "LC_ALL=de_DE.UTF-8 "
};

struct Wave {
    SF_INFO info{};
    std::vector<float> samples;
};

// Samples are interleaved: channel c of frame i is at i * channels + c. If the file cannot be
// opened, samples stays empty.
inline Wave readWave(const std::string& path) {
    Wave w;
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &w.info);
    if (!f) return w;
    w.samples.resize(static_cast<size_t>(w.info.frames * w.info.channels));
    sf_readf_float(f, w.samples.data(), w.info.frames);
    sf_close(f);
    return w;
}

// RMS level in dB of one channel, skipping the start where filters settle.
inline double rmsDb(const Wave& w, int channel, int skipFrames) {
    double sum = 0;
    int64_t n = 0;
    for (int64_t i = skipFrames; i < w.info.frames; ++i, ++n) {
        const double v = w.samples[static_cast<size_t>(i * w.info.channels + channel)];
        sum += v * v;
    }
    // The factor is 10, not 20, because the mean is of squares. The lower bound of 1 avoids 0 / 0
    // when the skip covers the whole file; the result is then minus infinity.
    return 10.0 * std::log10(sum / static_cast<double>(std::max<int64_t>(n, 1)));
}

// The response CSV as rows of frequency and per-channel levels.
inline std::vector<std::vector<double>> readCsv(const std::string& path) {
    std::vector<std::vector<double>> rows;
    std::ifstream f(path);
    std::string line;
    // Drops the header line, so rows[0] is the first line of data.
    std::getline(f, line);
    while (std::getline(f, line)) {
        std::vector<double> row;
        std::stringstream ss(line);
        std::string cell;
        while (std::getline(ss, cell, ',')) row.push_back(std::strtod(cell.c_str(), nullptr));
        rows.push_back(row);
    }
    return rows;
}

// The cookbook peaking biquad's magnitude in dB.
inline double bellDb(double hz, double f0, double q, double gainDb, double rate) {
    // A carries half the gain in dB because it enters twice: at f0 the ratio of num to den is A *
    // A. For +9 dB, A is about 1.679 and A * A about 2.818, which is 9 dB.
    const double A = std::pow(10.0, gainDb / 40.0), w0 = 2 * std::numbers::pi * f0 / rate;
    const double alpha = std::sin(w0) / (2 * q), c = std::cos(w0);
    // This is the one-sample delay at hz, so the polynomials below run in rising powers of the
    // delay.
    const std::complex<double> z = std::polar(1.0, -2 * std::numbers::pi * hz / rate);
    const auto num = (1 + alpha * A) + (-2 * c) * z + (1 - alpha * A) * z * z;
    const auto den = (1 + alpha / A) + (-2 * c) * z + (1 - alpha / A) * z * z;
    return 20 * std::log10(std::abs(num / den));
}

inline bool exists(const std::string& p) { return fs::exists(p); }

// Each char goes through uint8_t first, since a signed char above 0x7F would otherwise spread its
// sign over the higher bytes. The caller must make sure that four bytes exist from at on.
inline uint32_t be32(const std::string& s, size_t at) {
    return (uint32_t(uint8_t(s[at])) << 24) | (uint32_t(uint8_t(s[at + 1])) << 16) |
           (uint32_t(uint8_t(s[at + 2])) << 8) | uint32_t(uint8_t(s[at + 3]));
}

inline void putBE(std::string& s, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((v >> shift) & 0xFF);
}

}  // namespace zeltest
