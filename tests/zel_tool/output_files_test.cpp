// What zel does to the outputs it is given: pipes and character devices written through, symbolic links
// followed to the file they name, the mode and owner of a file it replaces kept, sockets and dangling links
// refused, and temporary files nobody can plant or guess, that vanish on every kind of end.
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <thread>

#include "output_file.h"
#include "zel_tool_fixture.h"

extern char** environ;

namespace {

using namespace zeltest;

class ZelOutputs : public ZelTool {
protected:
    // One command per way zel writes a file: text, PNG through cairo, audio through libsndfile (render and
    // generate), and a preset.
    struct Writer {
        const char* what;
        const char* extension;
        std::function<std::vector<std::string>(const std::string& out)> args;
    };
    std::vector<Writer> writers() const {
        const std::string in = writeSine("in.wav", 440, 48000, 2, 4800, 0.2);
        return {
            {"response --csv", ".csv",
             [](const std::string& o) {
                 return std::vector<std::string>{"response", kOrvane, "--csv", o};
             }},
            {"response --png", ".png",
             [](const std::string& o) {
                 return std::vector<std::string>{"response", kOrvane, "--png", o};
             }},
            {"render", ".wav",
             [in](const std::string& o) {
                 return std::vector<std::string>{"render", kOrvane, in, o};
             }},
            {"generate", ".flac",
             [](const std::string& o) {
                 return std::vector<std::string>{"generate", o, "--seconds", "0.1", "-e", "pcm24"};
             }},
            {"preset save", ".json",
             [](const std::string& o) {
                 return std::vector<std::string>{"preset", "save", kOrvane, o, "--set", "b4_gain=+3"};
             }},
        };
    }

    // What the writer puts into a plain new file.
    std::string reference(const Writer& w) {
        const std::string out = path(std::string("reference") + w.extension);
        const Result r = zel(w.args(out));
        EXPECT_EQ(r.code, 0) << w.what << ": " << r.err;
        const std::string bytes = slurp(out);
        fs::remove(out);
        return bytes;
    }

    void expectNoTemporaryFiles() const {
        for (const auto& name : filesHere()) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    }
};

bool isRoot() { return ::geteuid() == 0; }

struct stat statOf(const std::string& p, bool followLinks = false) {
    struct stat st {};
    EXPECT_EQ(followLinks ? ::stat(p.c_str(), &st) : ::lstat(p.c_str(), &st), 0) << p;
    return st;
}

// Reads a FIFO on a thread until zel is done with it. The FIFO is open before zel starts, so that zel
// never waits for a reader, and a zel that replaces the FIFO instead of writing into it fails the test
// rather than hanging it.
class FifoReader {
public:
    explicit FifoReader(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK)) {
        EXPECT_GE(fd_, 0) << path;
        thread_ = std::thread([this] {
            char buf[65536];
            for (;;) {
                const bool over = done_.load();
                const ssize_t n = ::read(fd_, buf, sizeof buf);
                if (n > 0) {
                    bytes_.append(buf, static_cast<size_t>(n));
                    continue;
                }
                if (over) return;
                ::usleep(1000);
            }
        });
    }
    // What came through, once zel has ended.
    std::string finish() {
        done_ = true;
        thread_.join();
        ::close(fd_);
        return bytes_;
    }

private:
    int fd_;
    std::atomic<bool> done_{false};
    std::string bytes_;
    std::thread thread_;
};

// ---------------------------------------------------------------------------------------------------------
// kinds of output

// A symbolic link stays a link and the file it names (here in another folder) takes the output; a 0600
// file of another owner keeps its mode and owner; a character device stays one. Each for every writer.
TEST_F(ZelOutputs, EveryKindOfOutputIsWrittenAsItIs) {
    fs::create_directories(path("elsewhere"));
    for (const Writer& w : writers()) {
        const std::string expected = reference(w);
        const std::string ext = w.extension;

        const std::string link = path("link" + ext), target = path("elsewhere/target" + ext);
        std::ofstream(target) << "earlier";
        fs::create_symlink("elsewhere/target" + ext, link);
        Result r = zel(w.args(link));
        EXPECT_EQ(r.code, 0) << w.what << " into a link: " << r.err;
        EXPECT_TRUE(S_ISLNK(statOf(link).st_mode)) << w.what;
        EXPECT_EQ(slurp(target), expected) << w.what << " into a link";

        if (isRoot()) {
            const std::string owned = path("owned" + ext);
            std::ofstream(owned) << "earlier";
            ASSERT_EQ(::chmod(owned.c_str(), 0600), 0);
            ASSERT_EQ(::chown(owned.c_str(), 65534, 65534), 0);
            r = zel(w.args(owned));
            EXPECT_EQ(r.code, 0) << w.what << " over a file of another owner: " << r.err;
            const struct stat st = statOf(owned);
            EXPECT_EQ(st.st_mode & 07777, 0600u) << w.what;
            EXPECT_EQ(st.st_uid, 65534u) << w.what;
            EXPECT_EQ(st.st_gid, 65534u) << w.what;
            EXPECT_EQ(slurp(owned), expected) << w.what << " over a file of another owner";

            // A null device of our own: never the machine's.
            const std::string device = path("device" + ext);
            if (::mknod(device.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0) {
                r = zel(w.args(device));
                EXPECT_EQ(r.code, 0) << w.what << " into a character device: " << r.err;
                EXPECT_TRUE(S_ISCHR(statOf(device).st_mode)) << w.what;
                EXPECT_EQ(statOf(device).st_rdev, ::makedev(1, 3)) << w.what;
            } else {
                ASSERT_EQ(errno, EPERM) << std::strerror(errno);
                std::printf("no character device: this machine refuses mknod even to root\n");
            }
        }
        expectNoTemporaryFiles();
    }
    if (!isRoot()) GTEST_SKIP() << "the other owner's file and the device need root (mknod, chown)";
}

// A pipe is written through where the format can be streamed (text, PNG, FLAC), and refused in one line
// where it cannot (WAV writes its sizes into the header at the end).
TEST_F(ZelOutputs, PipesAreWrittenThrough) {
    for (const Writer& w : writers()) {
        const std::string expected = reference(w);
        const std::string fifo = path(std::string("fifo") + w.extension);
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
        FifoReader reader(fifo);
        const Result r = zel(w.args(fifo));
        const std::string got = reader.finish();
        EXPECT_TRUE(S_ISFIFO(statOf(fifo).st_mode)) << w.what;
        if (std::string(w.extension) == ".wav") {
            EXPECT_NE(r.code, 0) << w.what;
            EXPECT_NE(r.err.find("it is a pipe, and WAV"), std::string::npos) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        } else if (std::string(w.extension) == ".flac") {
            EXPECT_EQ(r.code, 0) << w.what << ": " << r.err;
            EXPECT_EQ(got.substr(0, 4), "fLaC");  // without the sizes a seekable file gets afterwards
            EXPECT_GT(got.size(), 1000u);
        } else {
            EXPECT_EQ(r.code, 0) << w.what << ": " << r.err;
            EXPECT_EQ(got, expected) << w.what;
        }
    }
    // Refused before the pipe is opened, which would wait for a reader that never comes.
    const std::string unread = path("unread.wav");
    ASSERT_EQ(::mkfifo(unread.c_str(), 0644), 0);
    environment = "timeout 20 ";
    const Result r = zel({"generate", unread});
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("it is a pipe, and WAV"), std::string::npos) << r.err;
    expectNoTemporaryFiles();
}

// What cannot take the output is refused in one line and left as it was.
TEST_F(ZelOutputs, SocketsAndDanglingLinksAreRefused) {
    const std::string socketPath = path("socket.csv");
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    fs::create_symlink("nowhere.csv", path("dangling.csv"));
    for (const auto& [out, message] :
         {std::pair{socketPath, "it is a socket"},
          std::pair{path("dangling.csv"), "symbolic link to 'nowhere.csv', which does not exist"},
          std::pair{dir, "it is a folder"}}) {
        const Result r = zel({"response", kOrvane, "--csv", out});
        EXPECT_NE(r.code, 0) << out;
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    EXPECT_TRUE(S_ISSOCK(statOf(socketPath).st_mode));
    EXPECT_TRUE(S_ISLNK(statOf(path("dangling.csv")).st_mode));
    EXPECT_FALSE(exists(path("nowhere.csv")));
    ::close(s);
}

// ---------------------------------------------------------------------------------------------------------
// temporary files

// A link planted where the temporary file once went (a name made of the process id) is not followed.
TEST_F(ZelOutputs, PlantedLinksAreNotFollowed) {
    const std::string in = writeSine("in.wav", 440, 48000, 2, 4800, 0.2);
    std::ofstream(path("victim.txt")) << "precious";
    const std::string script = "cd " + quote(dir) + " && ln -s victim.txt out.wav.zel-$$.tmp && exec " + quote(kZel) +
                               " render " + quote(kOrvane) + " in.wav out.wav 2>/dev/null";
    EXPECT_EQ(std::system(script.c_str()), 0);
    EXPECT_EQ(slurp(path("victim.txt")), "precious");
    EXPECT_EQ(readWave(path("out.wav")).info.frames, 4800);
}

// kill -9 gives no chance to clean up: the temporary file has no name to leave behind. And a file that
// cannot be written whole (here, beyond the size limit) leaves the earlier one as it was.
TEST_F(ZelOutputs, NothingIsLeftBehind) {
    const std::string in = writeSine("in.wav", 440, 48000, 2, 48000 * 60, 0.2);
    const std::string out = path("out.wav");
    std::ofstream(out) << "earlier output";
    std::vector<std::string> args{kZel, "render", kOrvane, in, out, "--block", "64"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, kZel.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    bool writing = false;
    for (int i = 0; i < 20000 && !writing; ++i) {
        std::error_code ec;
        for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", ec), end; !ec && it != end;
             it.increment(ec)) {
            const std::string target = fs::read_symlink(it->path(), ec).string();
            writing = writing || target.rfind(dir + "/#", 0) == 0 || target.find(".tmp") != std::string::npos;
        }
        if (!writing) ::usleep(500);
    }
    EXPECT_TRUE(writing);
    ::usleep(100000);
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    auto names = filesHere();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"in.wav", "out.wav"}));
    EXPECT_EQ(slurp(out), "earlier output");

    // 'ulimit -f' counts blocks of 512 bytes; an ignored SIGXFSZ makes the write fail instead.
    const std::string script = "trap '' XFSZ; ulimit -f 200; exec " + quote(kZel) + " render " + quote(kOrvane) + " " +
                               quote(in) + " " + quote(out) + " 2>" + quote(path("err.txt"));
    EXPECT_NE(std::system(script.c_str()), 0);
    EXPECT_NE(slurp(path("err.txt")).find("File too large"), std::string::npos) << slurp(path("err.txt"));
    EXPECT_EQ(slurp(out), "earlier output");
    fs::remove(path("err.txt"));
    expectNoTemporaryFiles();
}

// Where the file system has no unnamed files the temporary file gets a name of 64 random bits, created
// exclusively; it takes the mode of the file it replaces, and goes away without commit() and on SIGTERM.
TEST_F(ZelOutputs, NamedTemporaryFiles) {
    using zel::tool::OutputFile;
    const std::string out = path("out.txt");
    std::ofstream(out) << "earlier";
    ASSERT_EQ(::chmod(out.c_str(), 0640), 0);
    {
        OutputFile a(out, OutputFile::Temporary::Named), b(out, OutputFile::Temporary::Named);
        auto names = filesHere();
        ASSERT_EQ(names.size(), 3u);
        std::sort(names.begin(), names.end());
        for (const std::string& name : {names[1], names[2]}) {
            EXPECT_EQ(name.rfind("out.txt.zel-", 0), 0u) << name;
            EXPECT_EQ(name.size(), std::string("out.txt.zel-0123456789abcdef.tmp").size()) << name;
            EXPECT_EQ(statOf(path(name)).st_mode & 0777, 0600u) << "private until it is complete";
        }
        a.write("new", 3);
        a.commit();
    }
    EXPECT_EQ(filesHere(), std::vector<std::string>{"out.txt"});
    EXPECT_EQ(slurp(out), "new");
    EXPECT_EQ(statOf(out).st_mode & 0777, 0640u);

    const pid_t child = ::fork();
    if (child == 0) {
        OutputFile c(out, OutputFile::Temporary::Named);
        c.write("half", 4);
        ::raise(SIGTERM);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(filesHere(), std::vector<std::string>{"out.txt"});
    EXPECT_EQ(slurp(out), "new");
}

// ---------------------------------------------------------------------------------------------------------
// plug-ins by bare name

// A bare name of a library in the current folder is that library, not one the loader looks for elsewhere.
TEST_F(ZelOutputs, BareNameInTheCurrentFolder) {
    fs::copy_file(kOrvane, path("orvane.so"));
    environment = "cd " + quote(dir) + " && VST_PATH= LXVST_PATH= HOME=" + quote(dir) + " ";
    const Result r = zel({"info", "orvane.so"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("Orvane"), std::string::npos) << r.out;
}

}  // namespace
