/*
 * Turns a rider's kind, type, gender and slot into texture names, and a rider's own choice string
 * into the path of a texture file. The two default functions just format names. The two custom
 * functions reduce a choice to one candidate path, from a file named in it or from a folder plus a
 * name, and hand it to findCandidate, which applies the length limit, the folder check and the
 * look-up. Outside sport 0 the default names double as file names below the chosen folder. An
 * empty result at any stage leaves the rider without a custom texture.
 */
#include "engine/riders/bike_texture_names.h"

#include "platform/paths/paths.h"

#include <cctype>
#include <cstdio>

namespace mv2::riders {
namespace fs = std::filesystem;
namespace {

// The format takes the number first and the colour second. snprintf cuts a result longer than 95
// characters instead of overrunning the buffer.
std::string numbered(const char* format, int n, const char* colour = "") {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, format, n, colour);
    return buffer;
}

std::string withColour(const char* format, const char* colour) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, format, colour);
    return buffer;
}

// The model number of a road bike's or shell's type: types 0 and 1 swap their numbers.
int swappedNumber(int type) { return type == 0 ? 2 : type == 1 ? 1 : type + 1; }

bool equalNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    // The equal sizes checked above keep the index valid for both strings. The casts matter
    // because tolower is undefined for negative values, which a plain char can hold for bytes
    // outside ASCII.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Whether `path` lies inside `root`, comparing components without regard to case
// (both absolute and free of "." and ".." components).
bool inside(const fs::path& path, const fs::path& root) {
    // Walks both paths in step, so whole components are compared and not a text prefix: below the
    // root /ride/tex, /Ride/Tex/a.dds is inside, while /ride/texture/a.dds is not.
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p) {
        if (r->empty()) continue;  // a trailing separator of the root
        if (p == path.end() || !equalNoCase(p->string(), r->string())) return false;
    }
    return true;
}

// Looks for candidate + ".dds": a "./" form below the install folder, anything else
// below the working folder, only inside the course's texture folders.
std::optional<std::string> findCandidate(std::string candidate, const TextureSearch& search) {
    // The length is measured before ".dds" is added.
    if (candidate.empty() || candidate.size() > kMaxTexturePath) return std::nullopt;
    fs::path base = search.workingFolder;
    // The first character alone selects the install folder. The two characters of "./" are then
    // dropped so that the rest can be joined to that base.
    if (candidate[0] == '.') {
        candidate.erase(0, std::min<std::size_t>(2, candidate.size()));
        base = search.installFolder;
    }
    // The callers pass names without an extension, so adding it here means that a choice can lead
    // to nothing but a .dds file.
    const auto relative = paths::nativeRelative(candidate + ".dds");
    if (!relative || relative->empty()) return std::nullopt;
    // Folding "." and ".." before the comparison is what inside relies on; the roots get the same
    // treatment below.
    const fs::path full = (base / *relative).lexically_normal();
    bool allowed = false;
    for (const fs::path& root : search.roots) allowed = allowed || inside(full, root.lexically_normal());
    // The folder check comes before the look-up, so a refused path does not reach findFile. With
    // no roots at all, every candidate is refused.
    if (!allowed || !search.findFile) return std::nullopt;
    const auto found = search.findFile(base, *relative);
    if (!found) return std::nullopt;
    std::string name = found->string();
    // The look-up ignores case, so the file may end in ".DDS"; cutting by length works for either
    // spelling.
    name.resize(name.size() - 4);  // without ".dds"
    return name;
}

// Matches on either side of the "|", so a hit does not tell which of the two textures is named.
// The callers test the bar themselves.
bool holdsDds(std::string_view choice) { return choice.find(".dds") != std::string_view::npos; }

}  // namespace

std::string DefaultVehicleTexture(VehicleKind kind, int bikeType, int bikeIndex) {
    const char* colour = ColourWord(bikeIndex);
    switch (kind) {
        case VehicleKind::RoadBike: return numbered("RoadBike%02d_%s", swappedNumber(bikeType), colour);
        case VehicleKind::MountainBike:
        case VehicleKind::MountainBikeAlternate:
            // Mountain bikes count up without the swap of the road bikes: type 0 gives 01, type 3
            // gives 04.
            return numbered("Bike_MTB_%02d_%s", bikeType == 0 ? 1 : bikeType + 1, colour);
        case VehicleKind::Kayak: {
            // The remainder picks between the first two models, so 101 gives 02 just as 1 does;
            // the other types are numbered from the full value, 2 giving 03.
            const int type = bikeType % 100;
            return numbered("Sculmare%02d_%s", type == 0 ? 1 : type == 1 ? 2 : bikeType + 1, colour);
        }
        case VehicleKind::RowingShell: {
            // As for the kayak, but the first two models swap: 0 and 100 give 02, 1 and 101 give
            // 01.
            const int type = bikeType % 100;
            return numbered("X_Class_Rowing_Shell%02d_%s", type == 0 || type == 1 ? swappedNumber(type) : bikeType + 1,
                            colour);
        }
        case VehicleKind::SurfSki: return withColour("Zazu_V10_%s_d", colour);
        case VehicleKind::PedalCar: return "Velkart";
        default: return {};
    }
}

std::string DefaultRiderTexture(VehicleKind kind, int gender, int bikeIndex) {
    const char* colour = ColourWord(bikeIndex);
    // Must come before the numbered names, which print the gender as it is.
    if (gender < 0) gender = 0;
    // Female, male and numbered names of the kinds with a model per gender.
    const auto byGender = [&](const char* female, const char* male, const char* numberedName) {
        if (gender == 0) return withColour(female, colour);
        // A kind without a numbered format uses its male name for every gender above 0: a runner
        // of gender 3 is still "Male_Runner".
        if (gender == 1 || !numberedName) return withColour(male, colour);
        return numbered(numberedName, gender, colour);
    };
    switch (kind) {
        case VehicleKind::RoadBike: return byGender("RoadRiderFemale_%s", "RoadRiderMale_%s", "RoadRider%02d_%s");
        case VehicleKind::MountainBike:
        case VehicleKind::MountainBikeAlternate:
            return byGender("MTBRiderFemale_%s", "MTBRiderMale_%s", "MTBRider%02d_%s");
        case VehicleKind::Runner: return byGender("Female_Runner_%s_d", "Male_Runner_%s_d", nullptr);
        case VehicleKind::CrossCountrySkier:
            return byGender("Nordic_Skier_Female_%s_d", "Nordic_Skier_Male_%s_d", nullptr);
        case VehicleKind::SpeedSkater: return byGender("Female_Skater_%s_d", "Skater_Male_Suit_%s_d", nullptr);
        case VehicleKind::Kayak: return byGender("KayakerFemale_%s", "KayakerMale_%s", "Kayaker%02d_%s");
        case VehicleKind::RowingShell: return byGender("RowerFemale_%s", "RowerMale_%s", "Rower%02d_%s");
        case VehicleKind::SurfSki: return byGender("Remvaro_Female_%s_d", "Remvaro_Male_%s_d", "Remvaro%02d_%s");
        case VehicleKind::PedalCar: return "Velkid";
        default: return {};
    }
}

std::string RiderNormalMap(VehicleKind kind, int gender) {
    // Numbered models share the male map, since there is no numbered variant here.
    const bool female = gender <= 0;
    switch (kind) {
        case VehicleKind::Runner: return female ? "" : "Male_Runner_n";
        case VehicleKind::CrossCountrySkier: return female ? "Nordic_Skier_Female_n" : "Nordic_Skier_Male_n";
        case VehicleKind::SpeedSkater: return female ? "Female_Skater_n" : "Skater_Male_Suit_n";
        case VehicleKind::SurfSki: return female ? "Remvaro_Female_n" : "Remvaro_Male_n";
        default: return {};
    }
}

TextureSearch DiskTextureSearch(const fs::path& installFolder, const fs::path& workingFolder,
                                const std::vector<std::string>& courseTextureFolders) {
    TextureSearch search;
    search.installFolder = installFolder;
    search.workingFolder = workingFolder;
    for (const std::string& folder : courseTextureFolders) {
        const auto relative = paths::nativeRelative(folder);
        // An empty folder is left out because joining it would make the whole working folder a
        // root. All roots lie below the working folder, so a "./" candidate passes only if its
        // full path falls inside one of them.
        if (relative && !relative->empty()) search.roots.push_back(workingFolder / *relative);
    }
    search.findFile = [](const fs::path& base, const fs::path& relative) -> std::optional<fs::path> {
        auto found = paths::resolve(base, relative.string());
        std::error_code ec;
        // The error code overload reports a failure as false instead of throwing, and a directory
        // with a matching name is not accepted.
        if (found && fs::is_regular_file(*found, ec)) return found;
        return std::nullopt;
    };
    return search;
}

std::optional<std::string> CustomVehicleTexture(std::string_view choice, int sport, VehicleKind kind, int bikeType,
                                                int bikeIndex, const TextureSearch& search) {
    if (choice.empty() || choice.size() > kMaxTextureChoice) return std::nullopt;
    if (holdsDds(choice) && choice[0] != '|') {
        // Without a "|" find returns npos and substr keeps the whole choice, so a lone "a.dds" is
        // a vehicle texture.
        const std::string_view file = choice.substr(0, choice.find('|'));
        // Four characters or fewer leave no name once the extension is cut.
        if (file.size() <= 4) return std::nullopt;
        return findCandidate(std::string(file.substr(0, file.size() - 4)), search);
    }
    std::string candidate(choice);
    if (sport == 0) {
        // For slot 3 and type 0 the folder "Team" becomes "Team\Bike02-03". Types above 1 get no
        // model part, giving "Team-03".
        if (bikeType == 0) candidate += "\\Bike02";
        if (bikeType == 1) candidate += "\\Bike01";
        char suffix[8];
        // The second modulo brings negative slots into 0..9: 12 gives "-02", and -3 gives -3 + 10
        // = 7, so "-07".
        std::snprintf(suffix, sizeof suffix, "-%02d", ((bikeIndex % 10) + 10) % 10);
        candidate += suffix;
    } else {
        const std::string name = DefaultVehicleTexture(kind, bikeType, bikeIndex);
        // Kinds without a default name have nothing to look for in the folder.
        if (name.empty()) return std::nullopt;
        candidate += "\\" + name;
    }
    return findCandidate(candidate, search);
}

std::optional<std::string> CustomRiderTexture(std::string_view choice, int sport, VehicleKind kind, int gender,
                                              int bikeIndex, const TextureSearch& search) {
    if (choice.empty() || choice.size() > kMaxTextureChoice) return std::nullopt;
    // A bar at the very end means that no rider file follows it.
    if (holdsDds(choice) && choice.back() != '|') {
        const std::size_t bar = choice.find('|');
        if (bar == std::string_view::npos) return std::nullopt;
        const std::string_view file = choice.substr(bar + 1);
        if (file.size() <= 4) return std::nullopt;
        return findCandidate(std::string(file.substr(0, file.size() - 4)), search);
    }
    std::string candidate(choice);
    if (sport == 0) {
        // Genders of 2 and more match neither line, so the colour suffix follows the folder name
        // directly.
        if (gender <= 0) candidate += "\\Female";
        if (gender == 1) candidate += "\\Male";
        candidate += ColourSuffix(bikeIndex);
    } else {
        const std::string name = DefaultRiderTexture(kind, gender, bikeIndex);
        if (name.empty()) return std::nullopt;
        candidate += "\\" + name;
    }
    return findCandidate(candidate, search);
}

}  // namespace mv2::riders
