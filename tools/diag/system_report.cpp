/*
 * Builds a plain text report from uname, the environment and the system's files under /proc, /sys
 * and /etc. Four section functions append to one stream in a fixed order, and the output file is
 * opened only when the whole text is ready. The reading helpers return an empty result for a file
 * or folder that is absent, so a missing source shortens the report or leaves a blank instead of
 * stopping it.
 */
#include "tools/diag/system_report.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include <sys/utsname.h>

namespace mv2::diag {

namespace fs = std::filesystem;

namespace {

// The first line of a system file that starts with `prefix`, without the prefix.
std::string lineStarting(const fs::path& file, const std::string& prefix) {
    // An unreadable file and a file without such a line both end in the empty string, so callers
    // cannot tell them apart.
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
    return {};
}

std::string firstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

std::string wholeFile(const fs::path& file) {
    std::ifstream in(file);
    std::ostringstream text;
    // Copies up to the end of the stream rather than by file size, because /proc files report a
    // size of zero. When nothing is inserted the stream's fail bit is set, but str() still gives
    // an empty string.
    text << in.rdbuf();
    return text.str();
}

// Strips blanks and quotes from both ends, colons only from the front and newlines only from the
// back. A value in quotes, as os-release writes it, loses them, and the padding after "MemTotal:"
// goes too. Text made up only of the front characters yields an empty string.
std::string trimmed(std::string text) {
    const size_t start = text.find_first_not_of(" \t:\"");
    const size_t end = text.find_last_not_of(" \t\"\n");
    return start == std::string::npos ? std::string() : text.substr(start, end - start + 1);
}

std::vector<fs::path> entries(const fs::path& folder, const std::string& prefix) {
    std::vector<fs::path> found;
    std::error_code ec;
    // With the error code a missing folder gives an empty range instead of an exception.
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec))
        if (e.path().filename().string().rfind(prefix, 0) == 0) found.push_back(e.path());
    // Directory order is unspecified, so sorting keeps reports comparable. The order is by text:
    // ttyS10 comes before ttyS2.
    std::sort(found.begin(), found.end());
    return found;
}

void systemSection(std::ostream& out) {
    out << "------------------\nSystem Information\n------------------\n";
    utsname u{};
    if (uname(&u) == 0) {
        out << "   Machine name: " << u.nodename << "\n";
        out << "Operating System: " << u.sysname << " " << u.release << " " << u.version << "\n";
        out << "   Architecture: " << u.machine << "\n";
    }
    const std::string distribution = trimmed(lineStarting("/etc/os-release", "PRETTY_NAME="));
    if (!distribution.empty()) out << "   Distribution: " << distribution << "\n";
    int processors = 0;
    std::ifstream cpu("/proc/cpuinfo");
    std::string line, model;
    while (std::getline(cpu, line)) {
        // Each logical processor has its own "processor" line, and those are what is counted; the
        // model is taken from the first "model name" line that gives one. Without a colon, find()
        // + 1 wraps to 0 and the whole line is used.
        if (line.rfind("processor", 0) == 0) ++processors;
        if (model.empty() && line.rfind("model name", 0) == 0) model = trimmed(line.substr(line.find(':') + 1));
    }
    out << "      Processor: " << (model.empty() ? "unknown" : model) << " (" << processors << " CPUs)\n";
    out << "         Memory: " << trimmed(lineStarting("/proc/meminfo", "MemTotal:")) << "\n";
    out << "   Free memory: " << trimmed(lineStarting("/proc/meminfo", "MemAvailable:")) << "\n";
}

void displaySection(std::ostream& out) {
    out << "\n---------------\nDisplay Devices\n---------------\n";
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // Wayland is named when both variables are set, which is usual where an X server runs inside a
    // Wayland session.
    out << "        Display: "
        << (wayland ? std::string("Wayland ") + wayland
            : x11   ? std::string("X11 ") + x11
                    : "none")
        << "\n";
    for (const fs::path& card : entries("/sys/class/drm", "card")) {
        // Connector folders look like card0-HDMI-A-1, so the hyphen tells them from card0.
        if (card.filename().string().find('-') != std::string::npos) continue;  // a connector, not a card
        const fs::path device = card / "device";
        out << "    " << card.filename().string() << ": vendor " << firstLine(device / "vendor") << ", device "
            << firstLine(device / "device");
        std::error_code ec;
        // The link is read, not followed: the last part of its target is the driver's name. A card
        // without the link keeps its line and only lacks this part.
        const fs::path driver = fs::read_symlink(device / "driver", ec);
        if (!ec) out << ", driver " << driver.filename().string();
        out << "\n";
    }
    const std::string nvidia = firstLine("/proc/driver/nvidia/version");
    if (!nvidia.empty()) out << "    " << nvidia << "\n";
}

void soundSection(std::ostream& out) {
    out << "\n-------------\nSound Devices\n-------------\n";
    const std::string cards = wholeFile("/proc/asound/cards");
    out << (cards.empty() ? "none\n" : cards);
}

void portSection(std::ostream& out) {
    out << "\n------------\nSerial Ports\n------------\n";
    // Shared by all three prefixes, so "none" appears once and only when none of them listed a
    // port.
    bool any = false;
    for (const char* prefix : {"ttyS", "ttyUSB", "ttyACM"}) {
        for (const fs::path& port : entries("/sys/class/tty", prefix)) {
            // Built-in ports that have no hardware behind them have no device link.
            std::error_code ec;
            if (!fs::exists(port / "device", ec)) continue;
            out << "    /dev/" << port.filename().string() << "\n";
            any = true;
        }
    }
    if (!any) out << "none\n";
}

}  // namespace

bool WriteSystemReport(const fs::path& file, std::string* error) {
    std::ostringstream text;
    systemSection(text);
    displaySection(text);
    soundSection(text);
    portSection(text);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text.str();
    out.close();
    if (!out) {
        if (error) *error = file.string() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace mv2::diag
