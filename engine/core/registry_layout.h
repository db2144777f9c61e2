#pragma once

#include <string>

// Where the engine's settings live in the local-machine hive. One product key per
// sport holds the machine-wide values; below it a subkey per profile and a subkey
// per course. Every program of the system shares these paths.
namespace mv2::core {

inline constexpr const char* kEquipmentKey = "SOFTWARE\\Quenlith Technologies, Inc.\\HLDX2\\";

inline constexpr const char* kBikeProductKey = "SOFTWARE\\Trelvan\\Movantris2\\";
inline constexpr const char* kRunProductKey = "SOFTWARE\\Trelvan\\Movantris2Run\\";
inline constexpr const char* kRowProductKey = "SOFTWARE\\Trelvan\\Movantris2Row\\";

inline constexpr const char* kLegacyBikeProductKey = "SOFTWARE\\Quenlith Technologies, Inc.\\Movantris2\\";
inline constexpr const char* kLegacyRunProductKey = "SOFTWARE\\Quenlith Technologies, Inc.\\Movantris2Run\\";
inline constexpr const char* kLegacyRowProductKey = "SOFTWARE\\Quenlith Technologies, Inc.\\Movantris2Row\\";

// The product key of a sport: 1 run, 2 row, every other code (bike 0, pedal car 3,
// anything unknown) the bike key.
std::string productKeyPath(int sport, bool legacy);

// The two sport letters of course identifiers and course keys: BK, RN, RW, VK;
// an unknown sport has none.
const char* sportLetters(int sport);

// "BK2-001" for sport 0 and course index 0; empty for a sport without letters.
std::string courseKeyName(int sport, int courseIndex);

// The profile subkey's name: the profile name, or "name-mode" when a mode name is set.
std::string profileKeyName(const std::string& profileName, const std::string& modeName);

}  // namespace mv2::core
