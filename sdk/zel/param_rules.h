// The rules a parameter list must keep so that every value survives the state chunk and its own mapping;
// the entry point refuses to start a plug-in whose list breaks one, and the tools check dumped lists.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>
#include <string>
#include <vector>

#include "param.h"
#include "text.h"

namespace zel {

// Longest id the state chunk can carry: its length is stored in one byte.
constexpr size_t kMaxParamIdBytes = 255;

enum class ParamRule {
    None,
    EmptyId,
    LongId,
    RepeatedId,
    BadSkew,
    BadRange,
    ChoiceWithoutLabels,
};

// The first broken rule of a list, in parameter order; rule None when the list keeps them all.
struct ParamListFault {
    ParamRule rule = ParamRule::None;
    int index = -1;
    int earlierIndex = -1;  // the parameter whose id a RepeatedId repeats
};

namespace detail {

inline bool isFiniteRange(const Param& p) { return std::isfinite(p.min) && std::isfinite(p.max); }

// For every parameter, the lowest index with the same id, or -1 when it is the first of its id.
inline std::vector<int> firstOfSameId(const std::vector<Param>& params) {
    std::vector<int> order(params.size());
    std::iota(order.begin(), order.end(), 0);
    // Equal ids stay in index order, so the first of each run is the lowest index.
    std::sort(order.begin(), order.end(), [&params](int a, int b) {
        const int byId = params[static_cast<size_t>(a)].id.compare(params[static_cast<size_t>(b)].id);
        return byId != 0 ? byId < 0 : a < b;
    });
    std::vector<int> earlier(params.size(), -1);
    for (size_t k = 1; k < order.size(); ++k) {
        const int previous = order[k - 1], current = order[k];
        if (params[static_cast<size_t>(previous)].id != params[static_cast<size_t>(current)].id) continue;
        const int first = earlier[static_cast<size_t>(previous)];
        earlier[static_cast<size_t>(current)] = first < 0 ? previous : first;
    }
    return earlier;
}

inline ParamRule brokenRule(const Param& p) {
    if (p.id.empty()) return ParamRule::EmptyId;
    if (p.id.size() > kMaxParamIdBytes) return ParamRule::LongId;
    if (!(std::isfinite(p.skew) && p.skew > 0.0f)) return ParamRule::BadSkew;
    if (!isFiniteRange(p) || p.min > p.max) return ParamRule::BadRange;
    if (p.kind == Param::Choice && p.choices.empty()) return ParamRule::ChoiceWithoutLabels;
    return ParamRule::None;
}

// An id as a log line can carry it: at most 40 bytes, control characters as '?'.
inline std::string shownId(const std::string& id) {
    constexpr size_t kShownBytes = 40;
    std::string shown = id.substr(0, kShownBytes);
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    if (id.size() > kShownBytes) shown += "...";
    return shown;
}

inline std::string numberText(float v) {
    std::string s;
    appendGeneral9(s, v);
    return s;
}

}  // namespace detail

inline ParamListFault findParamListFault(const std::vector<Param>& params) {
    const std::vector<int> earlier = detail::firstOfSameId(params);
    for (size_t i = 0; i < params.size(); ++i) {
        ParamRule rule = detail::brokenRule(params[i]);
        // A repeated id counts once the id itself is well formed, before the rules on the mapping.
        const bool idIsWellFormed = rule == ParamRule::None || rule > ParamRule::RepeatedId;
        if (idIsWellFormed && earlier[i] >= 0) rule = ParamRule::RepeatedId;
        if (rule != ParamRule::None) return {rule, static_cast<int>(i), earlier[i]};
    }
    return {};
}

// What the fault breaks, in one clause: "skew -1 is not a finite number above 0".
inline std::string describeRule(const ParamListFault& fault, const Param& p) {
    switch (fault.rule) {
    case ParamRule::EmptyId: return "the id is empty";
    case ParamRule::LongId:
        return "the id is " + std::to_string(p.id.size()) + " bytes long, more than the " +
               std::to_string(kMaxParamIdBytes) + " a state chunk keeps";
    case ParamRule::RepeatedId: return "the id repeats that of parameter " + std::to_string(fault.earlierIndex);
    case ParamRule::BadSkew: return "skew " + detail::numberText(p.skew) + " is not a finite number above 0";
    case ParamRule::BadRange:
        return "range " + detail::numberText(p.min) + " .. " + detail::numberText(p.max) +
               (detail::isFiniteRange(p) ? " is inverted (min above max)" : " is not finite");
    case ParamRule::ChoiceWithoutLabels: return "a choice parameter has no labels";
    case ParamRule::None:
    default: return {};
    }
}

// The parameter and the rule: parameter 3 "gain": skew -1 is not a finite number above 0.
inline std::string describeFault(const ParamListFault& fault, const std::vector<Param>& params) {
    if (fault.rule == ParamRule::None || fault.index < 0 || static_cast<size_t>(fault.index) >= params.size())
        return {};
    const Param& p = params[static_cast<size_t>(fault.index)];
    return "parameter " + std::to_string(fault.index) + " \"" + detail::shownId(p.id) + "\": " + describeRule(fault, p);
}

}  // namespace zel
