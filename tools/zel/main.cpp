// zel: a command-line host for VST 2 plug-ins.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "commands.h"
#include "host.h"
#include "settings.h"
#include "utf8.h"

namespace {

// Usage errors (an unknown command or option, a missing argument) end with this status; failures of a
// command that was understood end with 1.
constexpr int kUsageStatus = 2;

// The commands named on the command line ("preset save "), for the pointer to their help.
struct CommandWords {
    std::string path;
    std::string unknownMessage;  // set when a word where a command was due names none
};

CommandWords commandWords(CLI::App& app, int argc, char** argv) {
    CommandWords words;
    CLI::App* current = &app;
    for (int i = 1; i < argc && current->get_require_subcommand_min() > 0; ++i) {
        const std::string word = argv[i];
        if (word.empty() || word[0] == '-') break;
        std::vector<std::string> names;
        CLI::App* next = nullptr;
        for (CLI::App* sub : current->get_subcommands([](CLI::App*) { return true; })) {
            names.push_back(sub->get_name());
            if (sub->check_name(word)) next = sub;
        }
        if (!next) {
            const std::string near = zel::tool::nearestWords(word, names);
            std::string all;
            for (const auto& name : names) all += (all.empty() ? "" : ", ") + name;
            words.unknownMessage = "unknown " + words.path + "command '" + word + "'" +
                                   (near.empty() ? " (commands: " + all + ")" : "; did you mean '" + near + "'?");
            break;
        }
        words.path += next->get_name() + " ";
        current = next;
    }
    return words;
}

// CLI11's message on one line, with the command whose help says more.
std::string oneLine(std::string message) {
    for (char& c : message)
        if (c == '\n') c = ' ';
    while (!message.empty() && message.back() == ' ') message.pop_back();
    return message;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"zel: a command-line host for VST 2 plug-ins. Renders audio through a plug-in, shows what it\n"
                 "offers, saves and loads its presets, plots its response and measures its cost."};
    app.name("zel");
    app.require_subcommand(1);
    app.set_version_flag("--version", "zel 1.0");
    app.footer(
        "Run 'zel COMMAND --help' for the options of one command.\n"
        "PLUGIN is the path of a VST 2 library, or a bare name looked up in $VST_PATH, ~/.vst and /usr/lib/vst.");
    zel::tool::addInfoCommand(app);
    zel::tool::addRenderCommand(app);
    zel::tool::addPresetCommand(app);
    zel::tool::addResponseCommand(app);
    zel::tool::addBenchCommand(app);
    zel::tool::addGenerateCommand(app);
    zel::tool::addValidateCommand(app);
    if (argc <= 1) {
        std::fputs(app.help().c_str(), stdout);
        return 0;
    }
    const CommandWords words = commandWords(app, argc, argv);
    if (!words.unknownMessage.empty()) {
        std::fprintf(stderr, "zel: error: %s\n", words.unknownMessage.c_str());
        return kUsageStatus;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) return app.exit(e);  // --help and --version
        std::fprintf(stderr, "zel: error: %s (see 'zel %s--help')\n", oneLine(e.what()).c_str(), words.path.c_str());
        return kUsageStatus;
    } catch (const std::exception& e) {
        // Messages quote what files and plug-ins hold, in whatever bytes they hold it.
        std::fprintf(stderr, "zel: error: %s\n", zel::tool::validUtf8(e.what()).c_str());
        return 1;
    }
    return 0;
}
