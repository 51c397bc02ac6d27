// The SDK's rules for parameter lists, applied to the list a plug-in describes to the tools, so that a
// plug-in built without the entry point's check is told what an SDK build would refuse.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace zel::tool {

// The first rule the described list breaks, in words: parameter 2 "gain": skew -1 is not a finite number
// above 0. Empty when the list keeps every rule or the description has no parameter list.
std::string paramListFault(const nlohmann::ordered_json& descriptor);

}  // namespace zel::tool
