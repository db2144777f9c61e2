#pragma once

#include <optional>
#include <string>

namespace mv2::serversetup {

// The race start time as the form's time picker shows it, "hh:mm tt" on a 12-hour
// clock ("12:00 AM" is midnight), and as minutes after midnight (0 to 1439).
std::string FormatStartTime(int minutes);
// Accepts one or two hour digits (1 to 12), two minute digits and AM or PM in any
// case, with blanks around; nothing for any other text.
std::optional<int> ParseStartTime(const std::string& text);

}  // namespace mv2::serversetup
