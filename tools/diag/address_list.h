#pragma once

#include <string>
#include <vector>

namespace mv2::diag {

inline constexpr size_t kMaxAddressesText = 519;  // what is read of the addresses field
inline constexpr size_t kMaxAddressLength = 150;
inline constexpr size_t kMaxRecipients = 20;  // the support mailbox included

// The further addresses of the addresses field: blanks, commas, colons and
// semicolons separate them, a run of separators adds nothing, and each keeps at
// most 150 characters.
std::vector<std::string> SplitAddresses(const std::string& text);

// A profile name reduced to characters that are safe in a file name (letters,
// digits, '-' and '_'; every other byte becomes '_'), at most 200 of them, so that
// no name can reach another folder or a name the system reads specially.
std::string SafeFileNamePart(const std::string& name);

}  // namespace mv2::diag
