// INI files (private-profile texts: course descriptions, settings files).
#include "platform/ini/ini.h"
#include "fuzz/fuzz_target.h"

// Parses the input as INI text, then looks up one key in every section found, so lookups run on
// whatever names the parser accepted.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = mv2::ini::IniFile::parse(mv2::fuzz::textOf(data, size));
    for (const auto& section : file.sections()) file.getString(section, "Name", "none", 64);
    return 0;
}

std::vector<mv2::fuzz::Bytes> mv2::fuzz::seeds() {
    // The second seed holds malformed lines: a key before any section, empty names, an unclosed
    // bracket.
    return {bytesOf("[Course]\r\nName = Hill climb \r\nLength=12.5\r\n; a comment\r\n[Other]\nkey=\"quoted\"\n"),
            bytesOf("no section=1\n[]\n=\n[Broken\nName\n")};
}
