// Reads the parameter descriptors back from a plug-in's JSON description and checks them with the SDK.
#include "param_list.h"

#include <limits>
#include <vector>

#include <zel/param_rules.h>

namespace zel::tool {

namespace {

// JSON carries infinities and NaN as null; both read back as NaN, which no rule accepts.
float numberOr(const nlohmann::ordered_json& p, const char* key, float absent) {
    if (!p.contains(key)) return absent;
    const auto& v = p[key];
    return v.is_number() ? v.get<float>() : std::numeric_limits<float>::quiet_NaN();
}

Param::Kind kindOf(const nlohmann::ordered_json& p) {
    const std::string kind = p.contains("kind") && p["kind"].is_string() ? p["kind"].get<std::string>() : "";
    if (kind == "int") return Param::Int;
    if (kind == "bool") return Param::Bool;
    if (kind == "choice") return Param::Choice;
    return Param::Float;
}

Param paramOf(const nlohmann::ordered_json& p) {
    Param param;
    if (!p.is_object()) return param;
    param.kind = kindOf(p);
    if (p.contains("id") && p["id"].is_string()) param.id = p["id"].get<std::string>();
    param.min = numberOr(p, "min", param.min);
    param.max = numberOr(p, "max", param.max);
    param.skew = numberOr(p, "skew", param.skew);
    if (p.contains("choices") && p["choices"].is_array())
        for (const auto& label : p["choices"])
            param.choices.push_back(label.is_string() ? label.get<std::string>() : "");
    return param;
}

}  // namespace

std::string paramListFault(const nlohmann::ordered_json& descriptor) {
    if (!descriptor.is_object() || !descriptor.contains("params") || !descriptor["params"].is_array()) return {};
    std::vector<Param> params;
    for (const auto& p : descriptor["params"]) params.push_back(paramOf(p));
    return describeFault(findParamListFault(params), params);
}

}  // namespace zel::tool
