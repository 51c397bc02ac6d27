// zel: a command-line host for VST 2 plug-ins.
#include <cstdio>
#include <exception>

#include "commands.h"
#include "host.h"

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
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    } catch (const zel::tool::Error& e) {
        std::fprintf(stderr, "zel: error: %s\n", e.what());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zel: error: %s\n", e.what());
        return 1;
    }
    return 0;
}
