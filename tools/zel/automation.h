// Automation lanes for renders, read from CSV files of time and value pairs.
#pragma once

#include <string>

#include "host.h"
#include "stream.h"

namespace zel::tool {

// Reads "ID=FILE": FILE holds one "seconds,value" pair per line, the value written as for --set ("-6",
// "1.5 kHz", "on"), times rising; a first line that is not a number is a header, '#' starts a comment.
// Each value is converted to the parameter's normalised form through the plug-in's own texts; the
// parameter keeps the value it had. Throws Error naming the file and line of anything it cannot use.
AutomationLane readAutomation(Host& host, const std::string& option);

}  // namespace zel::tool
