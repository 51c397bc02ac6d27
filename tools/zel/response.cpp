// zel response: the magnitude response of a plug-in, drawn and tabulated.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <iostream>

#include "audio.h"
#include "commands.h"
#include "host.h"
#include "plugin_path.h"
#include "dynamic_bands.h"
#include "lower_case.h"
#include "measure.h"
#include "output_file.h"
#include "plot.h"
#include "presets.h"
#include "settings.h"
#include "zel/text.h"

namespace zel::tool {

namespace {

// Measures a plug-in's magnitude response from an impulse and writes it as plots, CSV or a printed
// table. runResponse checks the output names and the plot size before it loads the plug-in, then
// applies the preset, the settings on top of it, and starts the host. The measurement fills one
// Response, with extra curves when dynamic bands are on. Once the host is stopped, the views worth
// showing are kept, and writeResponse draws every output from that same Response.
struct ResponseOptions {
    std::string plugin, preset, png, svg, csv, title, size = "1000x560";
    std::vector<std::string> settings;
    double rate = 48000.0;
    // 0 means that no range was given, and the axis is fitted to the curves.
    double range = 0.0;
    double impulse = 0.0;
    std::vector<double> levels;
    double settle = 0.5;
    int input = 0;
};

void parseSize(const std::string& text, PlotStyle& style) {
    // Each half must be read to its end. In "1000x560" the x is at 4, and the halves use 4 and 3
    // characters, as required; "1000x560px" fails because only 3 of the last 5 are a number.
    const size_t x = text.find('x');
    double w = 0, h = 0;
    if (x == std::string::npos || parseNumber(text.substr(0, x).c_str(), w) != x ||
        parseNumber(text.substr(x + 1).c_str(), h) != text.size() - x - 1 || w < 200 || h < 150 || w > 8000 || h > 8000)
        throw Error("plot size '" + text + "' is not WIDTHxHEIGHT between 200x150 and 8000x8000");
    style.width = static_cast<int>(w);
    style.height = static_cast<int>(h);
}

// Right-aligned in a cell of at least 12 characters.
std::string cell(const std::string& text, size_t width) {
    // Text that fills the width or exceeds it still gets one space, so neighbouring cells never
    // touch. Five characters in a width of 12 get seven spaces.
    return std::string(text.size() < width ? width - text.size() : 1, ' ') + text;
}

std::string levelText(double db) {
    std::string v;
    appendFixed(v, db, 2, true);
    return v;
}

// A table at octave steps: every view at rest and in each dynamic state, alike views once.
void printSummary(const Response& r) {
    struct Column {
        std::string name;
        // Points into the Response, which must stay unchanged while the columns are in use.
        const std::vector<double>* levels;  // null for the bins at rest
        size_t view;
    };
    std::vector<Column> columns;
    const auto groups = groupAlikeViews(r);
    for (const auto& group : groups) {
        std::string view = viewsLabel(r, group);
        // tolower is undefined for negative values other than EOF, which a plain char may hold,
        // hence the cast to unsigned char.
        view[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(view[0])));
        const size_t v = group.front();
        columns.push_back({view, nullptr, v});
        for (const auto& d : r.dynamic) {
            // Drops the first three characters of the name, so every state other than "full" needs
            // a name at least that long.
            const std::string state = d.column == "full" ? "full" : d.name.substr(3);
            columns.push_back({groups.size() == 1 ? state : view + " " + state, &d.levels[v], v});
        }
    }
    std::string head = "frequency";
    // A name of 15 characters gets a column of 16. The rows below use the same expression, which
    // keeps them in line with the head.
    for (const auto& c : columns) head += cell(c.name, std::max<size_t>(12, c.name.size() + 1));
    std::cout << head << "\n";
    for (double hz : {31.25, 62.5, 125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0, 16000.0}) {
        // The table ends at the last measured frequency: if that is 4000 Hz, the 4000 Hz row is
        // the last one.
        if (hz > r.frequencies.back()) break;
        std::string line;
        appendFixed(line, hz, hz < 100 ? 2 : 0);
        line += " Hz";
        // Nine characters match the word "frequency" in the head; the longest entry, such as
        // "16000 Hz", has eight, so nothing is cut.
        line.resize(9, ' ');
        // Finds the first bin at or above hz, which needs ascending frequencies: between bins at
        // 990 and 1010, 1000 gives 1010. Only the dynamic columns use this index; the columns at
        // rest ask levelAt for hz itself.
        const auto nearest = std::lower_bound(r.frequencies.begin(), r.frequencies.end(), hz);
        const auto i = static_cast<size_t>(
            std::min(nearest - r.frequencies.begin(), static_cast<std::ptrdiff_t>(r.frequencies.size()) - 1));
        for (const auto& c : columns)
            line += cell(levelText(c.levels ? (*c.levels)[i] : levelAt(r, c.view, hz)),
                         std::max<size_t>(12, c.name.size() + 1));
        std::cout << line << " dB\n";
    }
}

// A plot under a name that promises another format ("--png plot.jpg") is refused; a name without an
// extension is taken as it is.
void checkExtension(const std::string& path, const std::string& extension, const std::string& option) {
    const size_t dot = path.find_last_of('.');
    // A slash after the last dot means the dot belongs to a directory, so "plots.v2/out" counts as
    // having no extension.
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return;
    // Compared in lower case, so "plot.PNG" passes for --png.
    if (lower(path.substr(dot)) != extension)
        throw Error(option + " writes " + extension + " files, not '" + path + "'; give a name ending in " + extension);
}

constexpr const char* kStandardOutput = "-";

void checkOutputs(const ResponseOptions& o) {
    if (o.png.empty() && o.svg.empty() && o.csv.empty()) throw Error("nothing to write: give --png, --svg or --csv");
    if (!o.png.empty()) checkExtension(o.png, ".png", "--png");
    if (!o.svg.empty()) checkExtension(o.svg, ".svg", "--svg");
}

// Every file asked for, and the summary unless the table itself goes to standard output (for a pipe).
void writeResponse(const ResponseOptions& o, const Response& r, const PlotStyle& style) {
    if (!o.png.empty()) writeResponsePng(o.png, r, style);
    if (!o.svg.empty()) writeResponseSvg(o.svg, r, style);
    // The plots are already written at this point, so --png and --svg work together with a CSV on
    // standard output.
    if (o.csv == kStandardOutput) {
        std::cout << responseCsv(r);
        return;
    }
    if (!o.csv.empty()) writeText(o.csv, responseCsv(r));
    printSummary(r);
}

void runResponse(const ResponseOptions& o) {
    checkOutputs(o);
    PlotStyle style;
    parseSize(o.size, style);
    style.range = o.range;
    Host host(findPlugin(o.plugin));
    if (!o.preset.empty()) applyPresetFile(host, o.preset);
    applySettings(host, o.settings);
    if (host.numOutputs() < 1) throw Error(host.displayName() + " has no audio outputs");
    host.start(o.rate, 512);
    // Inputs count from 1, so a plug-in with two takes 0, 1 and 2, and 3 is refused.
    if (o.input > host.numInputs())
        throw Error(host.displayName() + " has " + std::to_string(host.numInputs()) + " inputs, not " +
                    std::to_string(o.input));
    // Turns decibels into a linear peak: 0 gives 1.0 and -20 gives 0.1. The input becomes a
    // zero-based index, where -1 stands for all inputs.
    const ImpulseSettings impulse{std::pow(10.0, o.impulse / 20.0), o.settle, o.input - 1};
    // Asked only after the preset and settings are in place, since they can decide which bands are
    // on.
    const auto bands = activeDynamicBands(host);
    Response r;
    if (bands.empty())
        r = measureResponse(host, impulse.level, impulse.settleSeconds, impulse.onlyInput);
    else
        measureDynamicBands(host, r, bands, o.levels, impulse);
    if (r.dynamic.empty() && !o.levels.empty())
        std::fprintf(stderr, "zel: warning: no dynamic band is on, so --level draws nothing\n");
    host.stop();
    keepViewsThatShow(r);

    if (!o.title.empty()) {
        style.title = o.title;
    } else {
        style.title = host.displayName();
        std::string what = settingsSummary(o.settings);
        // Keeps the file name without its directories. Without a slash, find_last_of returns npos,
        // and adding 1 wraps to 0, so the whole name stays. A preset "a/warm.fxp" with the setting
        // "gain=3" gives "warm.fxp, gain=3".
        if (!o.preset.empty())
            what = o.preset.substr(o.preset.find_last_of('/') + 1) + (what.empty() ? "" : ", " + what);
        style.title += what.empty() ? " (default settings)" : ": " + what;
        if (o.input > 0) style.title += " (impulse to input " + std::to_string(o.input) + ")";
    }
    writeResponse(o, r, style);
}

}  // namespace

void addResponseCommand(CLI::App& app) {
    auto* cmd = app.add_subcommand("response", "Measure a plug-in's magnitude response from an impulse and plot it");
    auto o = std::make_shared<ResponseOptions>();
    cmd->add_option("PLUGIN", o->plugin, "Plug-in library")->required();
    cmd->add_option("--set,-s", o->settings, "Set a parameter first: KEY=VALUE; repeatable")->type_name("KEY=VALUE");
    cmd->add_option("--preset,-p", o->preset, "Load a preset first: " + presetFormsText());
    cmd->add_option("--rate,-r", o->rate, "Sample rate in Hz")
        ->check(CLI::Range(8000.0, 768000.0))
        ->capture_default_str();
    cmd->add_option("--png", o->png, "Write the plot as PNG");
    cmd->add_option("--svg", o->svg, "Write the plot as SVG");
    cmd->add_option("--csv", o->csv,
                    "Write frequency and level of every output as CSV; '-' writes it to standard output instead of "
                    "the summary");
    cmd->add_option("--size", o->size, "Plot size in pixels, WIDTHxHEIGHT")->capture_default_str();
    // The check applies to typed values only, so the default of 0 stands although the range begins
    // at 1.
    cmd->add_option("--range", o->range, "Level axis from -DB to +DB (default: fitted to the curves)")
        ->check(CLI::Range(1.0, 200.0));
    cmd->add_option("--title", o->title, "Plot title (default: the plug-in and its settings)");
    cmd->add_option("--level,-l", o->levels,
                    "Also draw the dynamic bands held at this input level, in dBFS peak, by a steady tone at each "
                    "band's frequency; repeatable")
        ->check(CLI::Range(-120.0, 24.0));
    cmd->add_option("--impulse", o->impulse, "Peak level of the measuring impulse in dBFS")
        ->check(CLI::Range(-120.0, 0.0))
        ->capture_default_str();
    // 256 is only a first bound; runResponse compares the number with the plug-in's real input
    // count once it is loaded.
    cmd->add_option("--input,-i", o->input, "Send the impulse to this input only (1, 2, ...); 0 sends it to all")
        ->check(CLI::Range(0, 256))
        ->capture_default_str();
    cmd->add_option("--settle", o->settle, "Seconds of silence before the impulse, for parameter smoothing to settle")
        ->check(CLI::Range(0.0, 10.0))
        ->capture_default_str();
    // The captured pointer keeps the options alive until parsing has filled them and this callback
    // runs.
    cmd->callback([o] {
        reportCrashesInWords();
        runResponse(*o);
    });
}

}  // namespace zel::tool
