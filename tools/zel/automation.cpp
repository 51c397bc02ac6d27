// Automation lanes read from CSV files of time and value pairs.
#include "automation.h"

#include <cmath>
#include <fstream>

#include "settings.h"

namespace zel::tool {

namespace {

struct Point {
    double seconds = 0.0;
    std::string value;
    std::string where;  // "automation file 'gain.csv', line 3: "
};

std::string trimmed(const std::string& s) {
    const size_t first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// A file separates time and value by commas, or by semicolons (as spreadsheets write CSV where the comma
// is the decimal sign) when its first line holds one. Every line of the file then uses the same.
char separatorOf(const std::string& firstLine) { return firstLine.find(';') != std::string::npos ? ';' : ','; }

// A first line whose first field is no number names the columns ("time,value").
bool isHeader(const std::string& line, char separator) {
    return decimalNumberLength(trimmed(line.substr(0, line.find(separator)))) == 0;
}

Point readPoint(const std::string& line, char separator, const std::string& where) {
    const size_t at = line.find(separator);
    if (at == std::string::npos) throw Error(where + "not a 'seconds" + std::string(1, separator) + "value' pair");
    const std::string time = trimmed(line.substr(0, at));
    Point p;
    if (!readDecimal(time, p.seconds))
        throw Error(where + "the time '" + time + "' is not a number of seconds" +
                    (time.find(',') != std::string::npos ? " (write decimals with a point)" : ""));
    p.value = trimmed(line.substr(at + 1));
    p.where = where;
    return p;
}

std::vector<Point> readPoints(const std::string& file) {
    std::ifstream in(file);
    if (!in) throw Error("cannot read automation file '" + file + "'");
    std::vector<Point> points;
    std::string line;
    char separator = 0;
    bool header = false;
    for (int number = 1; std::getline(in, line); ++number) {
        if (number == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);  // a UTF-8 byte-order mark
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        if (trimmed(line).empty()) continue;
        if (!separator) separator = separatorOf(line);
        if (points.empty() && !header && isHeader(line, separator)) {
            header = true;
            continue;
        }
        const std::string where = "automation file '" + file + "', line " + std::to_string(number) + ": ";
        Point p = readPoint(line, separator, where);
        if (p.seconds < 0.0 || (!points.empty() && p.seconds < points.back().seconds))
            throw Error(where + "times must start at 0 or later and never go back");
        points.push_back(std::move(p));
    }
    if (points.empty()) throw Error("automation file '" + file + "' holds no points");
    return points;
}

// Switches and choices have no values between theirs: their lanes step.
bool stepsBetweenPoints(Host& host, int index) {
    const auto* p = paramDescription(host, index);
    if (!p || !p->contains("kind") || !(*p)["kind"].is_string()) return false;
    const std::string kind = (*p)["kind"].get<std::string>();
    return kind == "bool" || kind == "choice";
}

std::string laneName(Host& host, int index) {
    const std::string id = host.paramId(index);
    return "'" + (id.empty() ? host.paramName(index) : id) + "'";
}

}  // namespace

AutomationLane readAutomation(Host& host, const std::string& option) {
    const Setting target = parseSetting(option, "--automate", "ID=FILE");
    AutomationLane lane;
    lane.index = host.findParam(target.key);
    if (lane.index < 0) applySetting(host, {target.key, "0", {}});  // throws with the suggestions for the key
    const std::vector<Point> points = readPoints(target.value);
    lane.stepped = stepsBetweenPoints(host, lane.index);
    const float before = host.getParameter(lane.index);
    for (const auto& p : points) {
        applySetting(host, {target.key, p.value, p.where});
        lane.times.push_back(p.seconds);
        lane.values.push_back(host.getParameter(lane.index));
    }
    host.setParameter(lane.index, before);
    return lane;
}

void refuseSharedParameters(Host& host, const std::vector<AutomationLane>& lanes,
                            const std::vector<std::string>& settings) {
    for (size_t i = 0; i < lanes.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (lanes[i].index == lanes[j].index)
                throw Error("two --automate lanes move " + laneName(host, lanes[i].index) +
                            "; give one lane per parameter");
    for (const auto& text : settings) {
        const int index = host.findParam(parseSetting(text).key);
        for (const auto& lane : lanes)
            if (lane.index == index)
                throw Error("--set '" + text + "' and an --automate lane both move " + laneName(host, index) +
                            "; give the value as the lane's first point instead");
    }
}

}  // namespace zel::tool
