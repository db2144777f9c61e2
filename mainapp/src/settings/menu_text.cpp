/*
 * Formats text in two passes, one to measure and one to write, each with its own va_list; an empty
 * or failed result gives an empty string.
 */
#include "mainapp/src/settings/menu_text.h"

#include <cstdarg>
#include <cstdio>

namespace mv2::mainapp {

std::string Printed(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    va_list again;
    va_copy(again, arguments);
    int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    std::string text;
    if (length > 0) {
        text.resize(static_cast<size_t>(length));
        std::vsnprintf(text.data(), text.size() + 1, format, again);
    }
    va_end(again);
    return text;
}

}  // namespace mv2::mainapp
