// zel info: what a plug-in is and what it offers.
#include <charconv>
#include <cstdio>
#include <iostream>

#include "commands.h"
#include "host.h"
#include "param_list.h"
#include "plugin_path.h"

namespace zel::tool {

namespace {

// Plug-in texts go to a terminal: control characters become '?'.
std::string printable(const std::string& s) {
    // Works byte by byte: the cast to unsigned keeps bytes from 0x80 up, so UTF-8 letters pass
    // unchanged even where char is signed. A newline or escape byte (0x1B) becomes '?', so a
    // plug-in's name can neither break a table row nor steer the terminal.
    std::string out = s;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return out;
}

// Named bits first, then the raw value in hex, so bits the table does not know still show: 0x30
// gives "replacing, program chunks (0x30)", 0x400 gives just "0x400" and 0 gives "0x0".
std::string flagsText(int32_t flags) {
    static constexpr struct {
        int32_t bit;
        const char* name;
    } kFlags[] = {{1, "editor"},
                  {0x10, "replacing"},
                  {0x20, "program chunks"},
                  {0x100, "instrument"},
                  {0x200, "silent when no input"},
                  {0x1000, "double precision"}};
    std::string out;
    for (const auto& f : kFlags)
        if (flags & f.bit) out += (out.empty() ? "" : ", ") + std::string(f.name);
    // Enough for "0x", eight hex digits and the terminating zero. The cast makes a set top bit
    // print as a digit instead of going through a negative number.
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%x", static_cast<unsigned>(flags));
    return out.empty() ? std::string(hex) : out + " (" + hex + ")";
}

std::string categoryText(intptr_t c) {
    static constexpr const char* kNames[] = {"unknown",     "effect",  "instrument",  "analysis",
                                             "mastering",   "spatial", "room effect", "surround",
                                             "restoration", "offline", "shell",       "generator"};
    // The bound is the length of kNames, so the two must change together. A value outside the
    // table, negative ones included, is shown as its number.
    if (c >= 0 && c < 12) return kNames[c];
    return std::to_string(c);
}

std::string idText(int32_t id) {
    const std::string cc = fourCCText(id);
    // The number is printed unsigned, as in the JSON output: an id of -1 has no printable code and
    // reads "(4294967295)".
    return (cc.empty() ? std::string() : "'" + cc + "' ") + "(" + std::to_string(static_cast<uint32_t>(id)) + ")";
}

std::string pad(std::string s, size_t width) {
    if (s.size() < width) s.resize(width, ' ');
    return s;
}

// Takes two passes, because a column's width is known only after its longest cell in any row has
// been seen. No rows print nothing.
void printTable(const std::vector<std::vector<std::string>>& rows) {
    std::vector<size_t> widths;
    for (const auto& row : rows)
        for (size_t i = 0; i < row.size(); ++i) {
            // Rows may differ in length; the width list grows to the longest one.
            if (widths.size() <= i) widths.push_back(0);
            widths[i] = std::max(widths[i], row[i].size());
        }
    for (const auto& row : rows) {
        std::string line = " ";
        // The last cell of a row is not padded, and the loop below also strips the blanks that
        // empty cells at the end leave behind, so no line ends in spaces.
        for (size_t i = 0; i < row.size(); ++i) line += " " + (i + 1 < row.size() ? pad(row[i], widths[i]) : row[i]);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        std::cout << line << "\n";
    }
}

// The fallback for --json when the plug-in gives no descriptor. The ordered JSON type keeps the
// keys in the order they are assigned here, so moving a line changes the output.
nlohmann::ordered_json hostBuiltDescription(Host& host) {
    nlohmann::ordered_json j;
    j["sdkTools"] = 0;
    j["name"] = host.displayName();
    j["vendor"] = host.vendor();
    j["uniqueId"] = static_cast<uint32_t>(host.uniqueId());
    j["version"] = host.version();
    j["numInputs"] = host.numInputs();
    j["numOutputs"] = host.numOutputs();
    j["params"] = nlohmann::ordered_json::array();
    // Each inner pair starts with a string, which is what makes the JSON library build an object
    // from the braces rather than an array of arrays.
    for (int i = 0; i < host.numParams(); ++i)
        j["params"].push_back({{"index", i},
                               {"name", host.paramName(i)},
                               {"unit", host.paramLabel(i)},
                               {"display", host.paramDisplay(i)},
                               {"normalised", host.getParameter(i)}});
    j["programs"] = nlohmann::ordered_json::array();
    // The program count comes straight from the plug-in's record, so the loop stops at 4096
    // requests whatever it claims; a negative count gives an empty list.
    for (int i = 0; i < host.numPrograms() && i < 4096; ++i) j["programs"].push_back({{"name", host.programName(i)}});
    return j;
}

// Six significant digits: a float range end of 0.1 reads 0.1, not 0.100000001.
std::string shortNumber(double v) {
    // At six significant digits even the longest result, such as "-1.23457e-308", fits, so the
    // error code is not looked at. to_chars writes no terminating zero, hence the string is built
    // from the pointer range.
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
    return std::string(buf, res.ptr);
}

// What --set takes for a parameter, from the plug-in's description: its choices, on/off, or its plain range.
std::string rangeText(Host& host, int index) {
    // The description is the plug-in's own text, so each value's type is checked before it is
    // read: a wrong shape leaves the table cell empty instead of raising a JSON exception in the
    // middle of the listing.
    const auto* d = host.descriptor();
    if (!d || !(*d)["params"].is_array() || static_cast<size_t>(index) >= (*d)["params"].size()) return {};
    const auto& p = (*d)["params"][static_cast<size_t>(index)];
    if (!p.is_object()) return {};
    const std::string kind = p.contains("kind") && p["kind"].is_string() ? p["kind"].get<std::string>() : "";
    // Kind decides before the numbers do: a bool that also carries min 0 and max 1 reads "on/off",
    // not "0 .. 1".
    if (kind == "bool") return "on/off";
    if (kind == "choice" && p.contains("choices") && p["choices"].is_array()) {
        // Entries that are not strings are skipped, so ["Low", 3, "High"] reads "Low | High". A
        // choice list without strings gives an empty cell and does not fall back to min and max.
        std::string out;
        for (const auto& c : p["choices"])
            if (c.is_string()) out += (out.empty() ? "" : " | ") + c.get<std::string>();
        return out;
    }
    // Reached by every other kind, a missing one too; both ends must be numbers, or no range is
    // shown.
    if (!p.contains("min") || !p.contains("max") || !p["min"].is_number() || !p["max"].is_number()) return {};
    return shortNumber(p["min"].get<double>()) + " .. " + shortNumber(p["max"].get<double>());
}

void runInfo(const std::string& pluginPath, bool json) {
    Host host(findPlugin(pluginPath));
    if (json) {
        const nlohmann::ordered_json* d = host.descriptor();
        const nlohmann::ordered_json j = d ? *d : hostBuiltDescription(host);
        // With the replace handler, bytes that are not valid UTF-8 are substituted; the default
        // handler would throw and the user would get no output. printable() is not needed here,
        // since the JSON writer escapes control characters itself.
        std::cout << j.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
        return;
    }
    std::cout << printable(host.displayName()) << "  (" << host.path() << ")\n";
    std::vector<std::vector<std::string>> about{
        {"vendor:", printable(host.vendor())},
        {"product:", printable(host.product())},
        {"unique id:", idText(host.uniqueId())},
        {"version:", std::to_string(host.version()) + " (vendor version " + std::to_string(host.vendorVersion()) + ")"},
        {"VST version:", std::to_string(host.vstVersion())},
        {"category:", categoryText(host.category())},
        {"channels:", std::to_string(host.numInputs()) + " in, " + std::to_string(host.numOutputs()) + " out"},
        {"flags:", flagsText(host.flags())},
        {"latency:", std::to_string(host.initialDelay()) + " frames"},
        {"SDK tools:", host.hasSdkTools() ? "yes" : "no"},
    };
    printTable(about);

    std::cout << "programs (" << host.numPrograms() << "):\n";
    // The heading above gives the full count while the table is cut: 200 programs list 0 to 127
    // and then "...". A negative count lists none and prints no dots.
    const int shownPrograms = std::min(host.numPrograms(), 128);
    std::vector<std::vector<std::string>> programs;
    for (int i = 0; i < shownPrograms; ++i) programs.push_back({std::to_string(i), printable(host.programName(i))});
    printTable(programs);
    if (host.numPrograms() > shownPrograms) std::cout << "  ...\n";

    std::cout << "parameters (" << host.numParams() << "):\n";
    // One flag picks both the header and the cells of each row, so the columns stay in step. A
    // column added to one must be added to the other at the same place.
    const bool ids = host.hasSdkTools();
    std::vector<std::vector<std::string>> params;
    // The header is an ordinary first row, so its words count towards the column widths.
    params.push_back(ids ? std::vector<std::string>{"index", "id", "name", "value", "unit", "range"}
                         : std::vector<std::string>{"index", "name", "value", "unit"});
    for (int i = 0; i < host.numParams(); ++i) {
        std::vector<std::string> row{std::to_string(i)};
        if (ids) row.push_back(printable(host.paramId(i)));
        row.push_back(printable(host.paramName(i)));
        row.push_back(printable(host.paramDisplay(i)));
        row.push_back(printable(host.paramLabel(i)));
        if (ids) row.push_back(printable(rangeText(host, i)));
        params.push_back(std::move(row));
    }
    printTable(params);
    // A plug-in without a descriptor is skipped before the check runs. JSON output has returned by
    // now, so this warning never mixes with it.
    if (const nlohmann::ordered_json* d = host.descriptor(); d && !paramListFault(*d).empty())
        std::cout << "warning: the parameter list would lose values (the SDK's entry point refuses it): "
                  << printable(paramListFault(*d)) << "\n";
}

}  // namespace

void addInfoCommand(CLI::App& app) {
    auto* cmd = app.add_subcommand("info", "Show a plug-in's identity, channels, flags, programs and parameters");
    // The options live on the heap because the parser writes into them after this function has
    // returned. The callback's copies of the pointers keep them alive; plain locals would dangle.
    auto plugin = std::make_shared<std::string>();
    auto json = std::make_shared<bool>(false);
    cmd->add_option("PLUGIN", *plugin, "Plug-in library (a path, or a name found in the VST folders)")->required();
    cmd->add_flag("--json", *json,
                  "Print the plug-in's own JSON description (built from VST 2 requests when it has none)");
    cmd->callback([plugin, json] {
        // Set up before runInfo, because loading the library already runs plug-in code that may
        // crash.
        reportCrashesInWords();
        runInfo(*plugin, *json);
    });
}

}  // namespace zel::tool
