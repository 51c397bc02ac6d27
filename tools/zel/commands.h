// The subcommands, one file each.
#pragma once

#include <CLI/CLI.hpp>

namespace zel::tool {

void addInfoCommand(CLI::App& app);
void addRenderCommand(CLI::App& app);
void addPresetCommand(CLI::App& app);
void addResponseCommand(CLI::App& app);
void addBenchCommand(CLI::App& app);
void addGenerateCommand(CLI::App& app);
void addValidateCommand(CLI::App& app);

}  // namespace zel::tool
