// Automation lanes read from CSV files of time and value pairs.
#include "automation.h"

#include <cmath>
#include <fstream>

#include "settings.h"
#include "zel/text.h"

namespace zel::tool {

namespace {

struct Point {
    double seconds = 0.0;
    std::string value;
};

// "1.5, -6 dB" into its time and its value text; false for a line with no number before the comma.
bool splitPoint(const std::string& line, Point& point) {
    const size_t comma = line.find(',');
    if (comma == std::string::npos) return false;
    std::string time = line.substr(0, comma);
    while (!time.empty() && (time.front() == ' ' || time.front() == '\t')) time.erase(0, 1);
    double t = 0.0;
    const size_t used = parseNumber(time.c_str(), t);
    if (used == 0 || !std::isfinite(t)) return false;
    point.seconds = t;
    point.value = line.substr(comma + 1);
    return true;
}

std::vector<Point> readPoints(const std::string& file) {
    std::ifstream in(file);
    if (!in) throw Error("cannot read automation file '" + file + "'");
    std::vector<Point> points;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        Point p;
        if (!splitPoint(line, p)) {
            if (points.empty() && number == 1) continue;  // a header
            throw Error("automation file '" + file + "', line " + std::to_string(number) +
                        ": not a 'seconds,value' pair");
        }
        if (p.seconds < 0.0 || (!points.empty() && p.seconds < points.back().seconds))
            throw Error("automation file '" + file + "', line " + std::to_string(number) +
                        ": times must start at 0 or later and never go back");
        points.push_back(std::move(p));
    }
    if (points.empty()) throw Error("automation file '" + file + "' holds no points");
    return points;
}

}  // namespace

AutomationLane readAutomation(Host& host, const std::string& option) {
    const Setting target = parseSetting(option);
    const std::vector<Point> points = readPoints(target.value);
    AutomationLane lane;
    lane.index = host.findParam(target.key);
    if (lane.index < 0) applySetting(host, {target.key, "0"});  // throws with the suggestions for the key
    const float before = host.getParameter(lane.index);
    for (const auto& p : points) {
        applySetting(host, {target.key, p.value});
        lane.times.push_back(p.seconds);
        lane.values.push_back(host.getParameter(lane.index));
    }
    host.setParameter(lane.index, before);
    return lane;
}

}  // namespace zel::tool
