#pragma once

// The text of COMDebug.txt in a log folder prefix, as the library was given it.

#include <fstream>
#include <sstream>
#include <string>

namespace ergolink::fakes {

inline std::string debugLogText(const std::string& prefix) {
    std::ifstream in(prefix + "COMDebug.txt");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline bool logHas(const std::string& prefix, const std::string& part) {
    return debugLogText(prefix).find(part) != std::string::npos;
}

}  // namespace ergolink::fakes
