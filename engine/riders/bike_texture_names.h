#pragma once

#include "engine/riders/bike_kinds.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mv2::riders {

// The texture names of a rider's vehicle and body: the defaults by kind, type,
// gender and slot colour, and the rider's own textures named by a texture choice.

// The default vehicle texture ("RoadBike02_Red" for a road bike of type 0 in slot
// 0); empty for the kinds whose vehicle keeps its own textures (runners, skiers,
// skaters, and styles this code does not know).
std::string DefaultVehicleTexture(VehicleKind kind, int bikeType, int bikeIndex);
// The default rider texture ("RoadRiderFemale_Blue" for a female cyclist in slot
// 2; a gender of 2 or more names a numbered model, "RoadRider03_Blue"). A gender
// below 0 counts as 0. Empty for styles this code does not know.
std::string DefaultRiderTexture(VehicleKind kind, int gender, int bikeIndex);
// The normal map of the rider's body, for the kinds that have one; else empty.
std::string RiderNormalMap(VehicleKind kind, int gender);

// A choice longer than this is not looked at (the room the network and the settings give it).
inline constexpr std::size_t kMaxTextureChoice = 519;
// A candidate file name longer than this is not looked for.
inline constexpr std::size_t kMaxTexturePath = 259;

// Where the rider's own textures may be found. Choices come from the settings and
// from other computers of a race, so a candidate is a relative path (drive letters,
// ".." and leading separators do not take it anywhere else) below its base, and it
// must lie inside one of the course's texture folders.
struct TextureSearch {
    std::filesystem::path installFolder;  // base of the "./name" form
    std::filesystem::path workingFolder;  // base of every other form
    // The course's texture folders (absolute); a candidate outside all of them is refused.
    std::vector<std::filesystem::path> roots;
    // The file at `relative` below `base` (found without regard to case), or nothing.
    std::function<std::optional<std::filesystem::path>(const std::filesystem::path& base,
                                                       const std::filesystem::path& relative)>
        findFile;
};

// The search over the disk: case-insensitive look-ups from the install and working
// folders, with the course's vehicle and rider texture folders as roots.
TextureSearch DiskTextureSearch(const std::filesystem::path& installFolder, const std::filesystem::path& workingFolder,
                                const std::vector<std::string>& courseTextureFolders);

// The vehicle texture a choice names, as the path of its ".dds" file without that
// extension; nothing (take the default) when the choice names none, or the file is
// missing or not allowed:
//   "a.dds|b.dds": the part before the first "|" without its extension;
//   a folder, cycling only: the folder plus "\Bike02" (type 0) or "\Bike01" (type 1)
//   and "-NN" for the slot colour; in the other sports the folder plus the default
//   vehicle name.
std::optional<std::string> CustomVehicleTexture(std::string_view choice, int sport, VehicleKind kind, int bikeType,
                                                int bikeIndex, const TextureSearch& search);
// The rider texture a choice names:
//   "a.dds|b.dds": the part after the first "|" without its extension (a choice with
//   ".dds" and no "|" keeps the default);
//   a folder: cycling: the folder plus "\Female" or "\Male" (nothing for numbered
//   models) and the colour suffix; the other sports: the folder plus the default name.
std::optional<std::string> CustomRiderTexture(std::string_view choice, int sport, VehicleKind kind, int gender,
                                              int bikeIndex, const TextureSearch& search);

}  // namespace mv2::riders
