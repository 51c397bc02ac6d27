// zel preset save|load|show: presets as raw chunks, .fxp files and JSON of plain values.
#include <cstdio>
#include <iostream>

#include "audio.h"
#include "commands.h"
#include "host.h"
#include "plugin_path.h"
#include "presets.h"
#include "settings.h"

namespace zel::tool {

namespace {

// Implements the save, load and show subcommands of the preset command. The parser fills one
// PresetOptions per subcommand, and the callback hands it to runSave(), runLoad() or runShow().
// Save and load open the plug-in, apply a preset file if there is one, then the single settings,
// and write through savePreset(); load lists the values instead when no output is given. Show
// describes the file and opens a plug-in only when one is named.
struct PresetOptions {
    // file is written by save but read by load and show. Only load fills output, and only save
    // fills preset.
    std::string plugin, file, output, format, name, preset;
    std::vector<std::string> settings;
};

// A format given by the user wins over the path, so a file may have any extension.
PresetFormat chosenFormat(const std::string& format, const std::string& path) {
    return format.empty() ? presetFormatForPath(path) : parsePresetFormat(format);
}

void printValues(Host& host) {
    // Without the SDK tool requests there are no parameter ids to ask for, so the index is listed
    // instead.
    const bool ids = host.hasSdkTools();
    for (int i = 0; i < host.numParams(); ++i) {
        std::string line = "  " + (ids ? host.paramId(i) : std::to_string(i));
        // Pads to column 14 but always adds at least one space, so a long id pushes its row to the
        // right instead of running into the name. A line of 6 characters grows to 14, one of 20 to
        // 21.
        line.resize(std::max<size_t>(line.size() + 1, 14), ' ');
        line += host.paramName(i);
        // The name starts at column 14, so names of up to 19 characters keep the values aligned at
        // column 34.
        line.resize(std::max<size_t>(line.size() + 1, 34), ' ');
        line += host.paramDisplay(i);
        const std::string label = host.paramLabel(i);
        if (!label.empty()) line += " " + label;
        std::cout << line << "\n";
    }
}

// Writes the plug-in's settings in the form asked for. The program name a converted preset keeps is the
// one asked for, else the one the source carried; banks and raw chunks hold none.
void savePreset(Host& host, const PresetOptions& o, const std::string& path, const std::string& carried) {
    const PresetFormat format = chosenFormat(o.format, path);
    // Only a warning on the error stream: the preset is still written, and standard output stays
    // free of it.
    if (!o.name.empty() && (format == PresetFormat::Fxb || format == PresetFormat::Raw))
        std::fprintf(stderr, "zel: warning: --name is not kept: %s carries no program name of its own\n",
                     format == PresetFormat::Fxb ? "an .fxb bank" : "a raw state chunk");
    writePreset(host, format, path, o.name.empty() ? carried : o.name);
}

void runSave(const PresetOptions& o) {
    Host host(findPlugin(o.plugin));
    const std::string carried = o.preset.empty() ? std::string() : applyPresetFile(host, o.preset);
    // Has to come after the preset, which would otherwise overwrite the values set one by one.
    applySettings(host, o.settings);
    savePreset(host, o, o.file, carried);
}

void runLoad(const PresetOptions& o) {
    Host host(findPlugin(o.plugin));
    const std::string carried = applyPresetFile(host, o.file);
    applySettings(host, o.settings);
    // With an output file nothing is listed. The name the loaded file carried goes along, so a
    // conversion keeps it unless --name replaces it.
    if (!o.output.empty()) {
        savePreset(host, o, o.output, carried);
        return;
    }
    std::cout << o.file << " loaded into " << host.displayName() << (carried.empty() ? "" : " as \"" + carried + "\"")
              << ":\n";
    printValues(host);
}

// Without a plug-in the file's own numbers, readably; with one, the plug-in's texts for every value.
void runShow(const PresetOptions& o) {
    // Comes before the plug-in is looked up, so the file's own numbers are written even when
    // opening the plug-in then fails.
    std::cout << describePresetFile(o.file);
    if (o.plugin.empty()) return;
    Host host(findPlugin(o.plugin));
    applyPresetFile(host, o.file);
    std::cout << "as " << host.displayName() << " shows it:\n";
    printValues(host);
}

}  // namespace

void addPresetCommand(CLI::App& app) {
    auto* cmd =
        app.add_subcommand("preset", "Save, load and show presets (raw state chunk, .fxp, .fxb, .json or LV2 .ttl)");
    cmd->require_subcommand(1);
    cmd->footer("Forms, chosen by the file's extension or --format:\n"
                "  .fxp   program file: the plug-in's chunk ('FPCh'), or its normalised values ('FxCk')\n"
                "  .fxb   bank file: the plug-in's bank chunk ('FBCh'), or every program's values ('FxBk')\n"
                "  .json  plain values keyed by parameter id, switches and choices by label (plug-ins that answer\n"
                "         the SDK tool requests)\n"
                "  .ttl   LV2 preset: port values and the same chunk, for the plug-in's LV2 bundle\n"
                "         (lv2:appliesTo urn:<vendor>:<name>, the URI of SDK plug-ins such as Orvane)\n"
                "  .lv2   LV2 preset bundle folder (manifest.ttl and NAME.ttl), as LV2 hosts find presets\n"
                "         on LV2_PATH (~/.lv2)\n"
                "  other  the raw state chunk as the plug-in returns it");

    // The options are bound to the fields of this struct, and parsing happens after this function
    // has returned. The callback's copy of the shared pointer keeps the struct alive until then; a
    // local struct captured by reference would be gone.
    auto save = std::make_shared<PresetOptions>();
    auto* s = cmd->add_subcommand("save", "Write the plug-in's settings (defaults, with --preset and --set applied)");
    s->add_option("PLUGIN", save->plugin, "Plug-in library")->required();
    s->add_option("FILE", save->file, "Preset file to write")->required();
    s->add_option("--set,-s", save->settings, "Set a parameter first: KEY=VALUE; repeatable")->type_name("KEY=VALUE");
    s->add_option("--preset,-p,--from", save->preset, "Load this preset first: " + presetFormsText());
    s->add_option("--format,-f", save->format, presetFormatNames() + " (default: from the extension)");
    s->add_option("--name,-n", save->name,
                  "Program name stored in .fxp, .json and LV2 presets (LV2: default the file's name)");
    s->callback([save] {
        // Called before runSave() creates the Host, so it is in place by the time the plug-in's
        // code runs.
        reportCrashesInWords();
        runSave(*save);
    });

    // A struct of its own, so options with the same name in two subcommands do not write to the
    // same fields.
    auto load = std::make_shared<PresetOptions>();
    auto* l = cmd->add_subcommand("load", "Load a preset into the plug-in and list the values it took, or convert it");
    l->add_option("PLUGIN", load->plugin, "Plug-in library")->required();
    l->add_option("FILE", load->file, "Preset file to load: " + presetFormsText())->required();
    l->add_option("--set,-s", load->settings, "Set a parameter after loading: KEY=VALUE; repeatable")
        ->type_name("KEY=VALUE");
    l->add_option("--save,-o", load->output, "Write the loaded settings to this file instead of listing them");
    // This and --name reach only savePreset(), so they have no effect while the values are merely
    // listed.
    l->add_option("--format,-f", load->format,
                  "Form of --save: " + presetFormatNames() + " (default: from the extension)");
    l->add_option("--name,-n", load->name, "Program name for --save (default: the one FILE carries)");
    l->callback([load] {
        reportCrashesInWords();
        runLoad(*load);
    });

    auto show = std::make_shared<PresetOptions>();
    auto* w =
        cmd->add_subcommand("show", "Describe a preset file; with --plugin, also as the plug-in shows its values");
    w->add_option("FILE", show->file, "Preset file: " + presetFormsText())->required();
    w->add_option("--plugin", show->plugin, "Plug-in to show the values with its own texts (3.99 kHz, Bell)");
    w->callback([show] {
        // Without --plugin no plug-in code is run, and the file is only described.
        if (!show->plugin.empty()) reportCrashesInWords();
        runShow(*show);
    });
}

}  // namespace zel::tool
