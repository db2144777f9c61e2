#pragma once

#include <string>

namespace mv2::mainapp {

// A printf-formatted text of any length.
std::string Printed(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace mv2::mainapp
