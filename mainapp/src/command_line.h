#pragma once

#include "engine/core/global_data_struct.h"

#include <functional>
#include <string>
#include <vector>

namespace mv2::mainapp {

// The program's command line: switches that a launcher writes anywhere in it
// ("-w", "serveronly", "-peloton", ...) and server options written as a plus sign,
// a key and a value ("+host 27520 +name dummyname +serveronly"). The dedicated-server
// launcher writes the options; riders rarely write either.
//
// A switch is found as a substring of any argument that is not the value of a key,
// so a path or a name given as a value ("+hostname my-web") changes no switch.
class CommandLine {
public:
    explicit CommandLine(std::vector<std::string> arguments);

    // True when one of the switch-bearing arguments holds `text` (case-sensitive).
    bool has(const std::string& text) const;
    // True when any argument is a server option ("+key").
    bool hasServerOptions() const;

    bool flashDebug() const { return has("-flashdebug"); }
    bool windowed() const { return has("-w") || has("/w") || has("-W") || has("/W"); }
    bool serverOnly() const { return has("serveronly"); }
    bool help() const;
    // The file of "--menu-script FILE" (the rider's choices when no rider is there); empty without.
    std::string menuScript() const;
    static constexpr const char* kMenuScriptSwitch = "--menu-script";

    const std::vector<std::string>& arguments() const { return arguments_; }

private:
    std::vector<std::string> arguments_;
    std::vector<bool> isValue_;  // per argument: it is the value of the key before it
};

// Applies every server option of the command line to the global record, in order.
// Keys match case-insensitively any word that begins with them ("+hostname",
// "+connect", "+host", "+name", "+password", "+maxplayers", "+dpvoice",
// "+serveronly", "+starttime", "+LAN"). A key that needs a value and has none (the
// end, or another key next) changes nothing; so does a value that does not fit its
// field or is no number where one is wanted, and `log` says why.
void ApplyServerOptions(const CommandLine& line, _GlobalDataStruct& global,
                        const std::function<void(const std::string&)>& log);

// The text `MV2KTBike --help` prints.
std::string HelpText();

// The longest texts the settings keep of the global record's fields (what is
// read back), terminator excluded.
inline constexpr std::size_t kHostAddressChars = 99;
inline constexpr std::size_t kPlayerNameChars = 100;
inline constexpr std::size_t kGameNameChars = 258;
inline constexpr std::size_t kPasswordChars = 258;
inline constexpr int kMaxPlayers = 32;

}  // namespace mv2::mainapp
