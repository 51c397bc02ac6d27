// Automation lanes for renders, read from CSV files of time and value pairs.
#pragma once

#include <string>
#include <vector>

#include "host.h"
#include "stream.h"

namespace zel::tool {

// Reads "ID=FILE": FILE holds one "seconds,value" pair per line (or "seconds;value" throughout, when its
// first line holds a ';'), the value written as for --set ("-6", "1.5 kHz", "on"), times rising; a first
// line that does not start with a number is a header, '#' starts a comment, a UTF-8 byte-order mark is
// skipped. Each value is converted to the parameter's normalised form through the plug-in's own texts;
// the parameter keeps the value it had. Switch and choice lanes step. Throws Error naming the file and
// line of anything it cannot use.
AutomationLane readAutomation(Host& host, const std::string& option);

// Throws Error when two lanes move one parameter, or a lane moves one that a --set setting sets: the lane
// would silently replace the setting.
void refuseSharedParameters(Host& host, const std::vector<AutomationLane>& lanes,
                            const std::vector<std::string>& settings);

}  // namespace zel::tool
