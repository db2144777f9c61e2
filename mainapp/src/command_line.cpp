/*
 * Sorts the arguments into switches, + keys and values, and writes the server options into the
 * global record. The CommandLine constructor marks which arguments are values, and the switch
 * queries pass over those. ApplyServerOptions walks the raw arguments again, pairs each key with
 * its value and hands both to OptionApplier, which checks them against the field's rules. Both
 * passes rest on kKeys through keyTakesValue, so a new key needs the right takesValue there.
 * Options apply from left to right, so a later one overwrites an earlier one.
 */
#include "mainapp/src/command_line.h"

#include <cctype>
#include <climits>
#include <optional>
#include <string_view>

namespace mv2::mainapp {

namespace {

enum class Key { HostName, Connect, Host, Name, Password, MaxPlayers, DpVoice, ServerOnly, StartTime, Lan };

// The word is compared as a prefix, so "+maxplayers16" also counts as maxplayers and still takes
// its value from the next argument.
struct ServerKey {
    Key key;
    const char* word;
    bool takesValue;
};

// In the order the keys are tried; "host" only counts when "hostname" did not match.
constexpr ServerKey kKeys[] = {
    {Key::HostName, "hostname", true}, {Key::Connect, "connect", true},        {Key::Host, "host", true},
    {Key::Name, "name", true},         {Key::Password, "password", true},      {Key::MaxPlayers, "maxplayers", true},
    {Key::DpVoice, "dpvoice", true},   {Key::ServerOnly, "serveronly", false}, {Key::StartTime, "starttime", true},
    {Key::Lan, "LAN", false},
};

// Gives 1440. The last valid minute, 1439, is written out by hand in the refusal text and must
// change with it.
constexpr int kMinutesPerDay = 24 * 60;
constexpr int kLastPort = 65535;

bool isKeyArgument(const std::string& argument) { return !argument.empty() && argument[0] == '+'; }

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        // The casts keep bytes above 127 from reaching tolower as negative values, for which its
        // behavior is undefined.
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    }
    return true;
}

// Callers check isKeyArgument first, since substr(1) throws on an empty string.
bool keyTakesValue(const std::string& argument) {
    const std::string_view word = std::string_view(argument).substr(1);
    for (const ServerKey& known : kKeys) {
        if (known.takesValue && startsWithIgnoringCase(word, known.word)) return true;
    }
    return false;
}

// A whole decimal number (an optional sign, then digits only) that fits an int.
std::optional<int> wholeNumber(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    // Empty text and a lone sign end here.
    if (i == text.size()) return std::nullopt;
    long long value = 0;
    for (; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
        value = value * 10 + (text[i] - '0');
        // Checked at every digit, so value is at most INT_MAX before the next multiplication and a
        // long run of digits cannot overflow the long long. The sign is applied later, so
        // -2147483648 is refused as well.
        if (value > INT_MAX) return std::nullopt;
    }
    return static_cast<int>(negative ? -value : value);
}

// A launcher may pass a value with its quotes: both go.
std::string withoutQuotes(const std::string& value) {
    // A single quote mark on its own is kept, and a pair with nothing between gives empty text,
    // which setText stores.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') return value.substr(1, value.size() - 2);
    return value;
}

// Holds references to the record and the log, so it must not outlive them; ApplyServerOptions
// makes one per call. A refused value leaves the field as it was.
class OptionApplier {
public:
    OptionApplier(_GlobalDataStruct& global, const std::function<void(const std::string&)>& log)
        : g_(global), log_(log) {}

    void apply(Key key, const std::string& value) {
        switch (key) {
            case Key::Connect: connect(value); break;
            case Key::Host:
                // Clearing the address undoes an earlier +connect. In the other order +connect
                // wins, since it fills GSHostIP again.
                if (auto port = portOf(value, "+host")) {
                    g_.GSHostPort = *port;
                    g_.GSHostIP.clear();
                }
                break;
            case Key::Name: setText(g_.GSPlayerName, value, kPlayerNameChars, "+name"); break;
            case Key::HostName: setText(g_.GSGameName, value, kGameNameChars, "+hostname"); break;
            case Key::Password: setText(g_.GSPassword, value, kPasswordChars, "+password"); break;
            case Key::MaxPlayers:
                if (auto count = numberOf(value, "+maxplayers")) {
                    // Zero is replaced before the lower clamp, which would otherwise turn it into
                    // 2. So 0 gives 32, 1 and -5 give 2, and 40 gives 32.
                    int players = *count == 0 ? kMaxPlayers : *count;
                    if (players < 2) players = 2;
                    if (players > kMaxPlayers) players = kMaxPlayers;
                    g_.GSMaxPlayers = players;
                }
                break;
            case Key::DpVoice:
                // Any int is stored, but StartDedicatedServer takes only 1 as voice on.
                if (auto voice = numberOf(value, "+dpvoice")) g_.GSVoice = *voice;
                break;
            case Key::ServerOnly: g_.GSServerSetupLaunched = true; break;
            case Key::StartTime:
                if (auto minutes = numberOf(value, "+starttime")) {
                    if (*minutes >= 0 && *minutes < kMinutesPerDay)
                        g_.GSServerStartTime = *minutes;
                    else
                        refuse("+starttime", value, "is not a time of day in minutes (0 to 1439)");
                }
                break;
            case Key::Lan: g_.LANServerMode = true; break;
        }
    }

private:
    void refuse(const char* key, const std::string& value, const char* why) {
        // The log may be an empty function; a refusal is then silent.
        if (log_) log_(std::string("command line: ") + key + " \"" + value + "\" " + why + "; ignored");
    }

    std::optional<int> numberOf(const std::string& value, const char* key) {
        std::optional<int> number = wholeNumber(value);
        if (!number) refuse(key, value, "is not a number");
        return number;
    }

    std::optional<int> portOf(std::string_view text, const char* key) {
        std::optional<int> port = wholeNumber(text);
        if (!port || *port < 1 || *port > kLastPort) {
            refuse(key, std::string(text), "is not a port (1 to 65535)");
            return std::nullopt;
        }
        return port;
    }

    void setText(std::string& field, const std::string& value, std::size_t limit, const char* key) {
        // A text that is too long is refused whole, not cut. The limit counts bytes and is itself
        // allowed: a player name of 100 bytes is stored, one of 101 is not.
        if (value.size() > limit) {
            // The temporary string behind c_str() lives until refuse returns.
            refuse(key, value, ("is longer than " + std::to_string(limit) + " characters").c_str());
            return;
        }
        field = value;
    }

    void connect(const std::string& value) {
        // The last colon splits, so the address may hold colons itself: "a:b:80" gives "a:b" and
        // port 80. A value without a colon changes nothing.
        const std::size_t colon = value.rfind(':');
        if (colon == std::string::npos) return;
        const std::string address = value.substr(0, colon);
        if (address.size() > kHostAddressChars) {
            refuse("+connect", value, "holds an address that is too long");
            return;
        }
        const std::optional<int> port = portOf(std::string_view(value).substr(colon + 1), "+connect");
        if (!port) return;
        // The address length and the port have both passed by now, so these three fields change
        // together or not at all.
        g_.GSHostPort = *port;
        g_.GSHostIP = address;
        g_.GSMaxPlayers = 0;
    }

    _GlobalDataStruct& g_;
    const std::function<void(const std::string&)>& log_;
};

}  // namespace

CommandLine::CommandLine(std::vector<std::string> arguments) : arguments_(std::move(arguments)) {
    isValue_.assign(arguments_.size(), false);
    // Going left to right settles whether an argument is a value before it is examined as a key.
    // In "+hostname my-web -w" the key marks "my-web", so windowed() answers to "-w" alone.
    for (std::size_t i = 0; i + 1 < arguments_.size(); ++i) {
        // A script's path is no place for switches.
        if (arguments_[i] == kMenuScriptSwitch && !isValue_[i]) isValue_[i + 1] = true;
        if (isValue_[i] || !isKeyArgument(arguments_[i]) || !keyTakesValue(arguments_[i])) continue;
        // In "+password +LAN" the password gets no value and +LAN stays a key.
        if (!isKeyArgument(arguments_[i + 1])) isValue_[i + 1] = true;
    }
}

// Key words are searched too, so "+serveronly" answers has("serveronly"). Longer words count as
// well: "-windowed" holds "-w".
bool CommandLine::has(const std::string& text) const {
    for (std::size_t i = 0; i < arguments_.size(); ++i) {
        if (!isValue_[i] && arguments_[i].find(text) != std::string::npos) return true;
    }
    return false;
}

// The first unmarked switch wins. As the last argument it has no file after it, and the loop stops
// one short of it.
std::string CommandLine::menuScript() const {
    for (std::size_t i = 0; i + 1 < arguments_.size(); ++i)
        if (!isValue_[i] && arguments_[i] == kMenuScriptSwitch) return arguments_[i + 1];
    return {};
}

bool CommandLine::hasServerOptions() const {
    for (std::size_t i = 0; i < arguments_.size(); ++i) {
        if (!isValue_[i] && isKeyArgument(arguments_[i])) return true;
    }
    return false;
}

bool CommandLine::help() const {
    for (std::size_t i = 0; i < arguments_.size(); ++i) {
        // Whole arguments are compared, because as a substring "-h" would also be found in a word
        // such as "-high".
        if (!isValue_[i] && (arguments_[i] == "--help" || arguments_[i] == "-h")) return true;
    }
    return false;
}

void ApplyServerOptions(const CommandLine& line, _GlobalDataStruct& global,
                        const std::function<void(const std::string&)>& log) {
    OptionApplier applier(global, log);
    const std::vector<std::string>& args = line.arguments();
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (!isKeyArgument(args[i])) continue;
        const std::string_view word = std::string_view(args[i]).substr(1);
        // A key that takes no value can get one here, as "-w" in "+serveronly -w"; apply ignores
        // it for such keys.
        const bool hasValue = i + 1 < args.size() && !isKeyArgument(args[i + 1]);
        const std::string value = hasValue ? withoutQuotes(args[i + 1]) : std::string();
        bool hostNameMatched = false;
        // Does not stop at a match. The only key that begins another is host, in hostname, so
        // hostNameMatched is enough to let a word set one option; a new key that shares a
        // beginning needs the same care.
        for (const ServerKey& known : kKeys) {
            if (!startsWithIgnoringCase(word, known.word)) continue;
            // Set before the value check, so "+hostname" without a value is logged once and not
            // tried again as host.
            if (known.key == Key::HostName) hostNameMatched = true;
            if (known.key == Key::Host && hostNameMatched) continue;
            if (known.takesValue && !hasValue) {
                if (log) log("command line: " + args[i] + " has no value; ignored");
                continue;
            }
            applier.apply(known.key, value);
        }
        if (hasValue && keyTakesValue(args[i])) ++i;
    }
}

// The player and time limits in this text are written by hand, so a change to kMaxPlayers or to
// OptionApplier must be repeated here.
std::string HelpText() {
    return "Usage: MV2KTBike [switches] [+key value ...]\n"
           "\n"
           "Switches:\n"
           "  -w, /w, -W, /W     start in a window instead of the stored full-screen mode\n"
           "  -flashdebug        load the menus from their debug folder\n"
           "  -spectator         watch a race without a bike\n"
           "  -peloton           peloton mode (a spectator); with -lan on the LAN, with -demo as a demo\n"
           "  serveronly         no render window (a dedicated server, with the key +serveronly)\n"
           "  --menu-script FILE the rider's choices from a file, for runs without a rider\n"
           "  --help             this text\n"
           "\n"
           "Server options (written by the dedicated-server launcher):\n"
           "  +hostname NAME     the session's name\n"
           "  +connect HOST:PORT join the race server at that address\n"
           "  +host PORT         host a race on that port\n"
           "  +name NAME         the player's name\n"
           "  +password TEXT     the session's password\n"
           "  +maxplayers N      players of the session (2 to 32; 0 means 32)\n"
           "  +dpvoice 1         voice chat in the session\n"
           "  +starttime MIN     race start in minutes after midnight (0: at once)\n"
           "  +serveronly        start a dedicated server\n"
           "  +LAN               with +serveronly: a dedicated LAN server\n";
}

}  // namespace mv2::mainapp
