/*
 * Writes the models, clips and textures for one sport's characters and returns their paths
 * together with the INI section that describes them. writeCharacterFiles picks one of four
 * builders by sport number. Each builder writes through a Writer on its own folder under
 * Characters, has styleSection make the keys, and copies the Writer's `ok` into the result. File
 * names are spelled once for writing and again for the section, so a rename must change both.
 */
#include "tools/coursegen/character_files.h"

#include "platform/scene/stream.h"
#include "tools/coursegen/course_textures.h"
#include "tools/coursegen/models.h"
#include "tools/coursegen/rider_bodies.h"
#include "tools/coursegen/vehicles.h"

#include <cstdio>
#include <functional>
#include <system_error>

namespace mv2::coursegen {
namespace fs = std::filesystem;
using namespace mv2::scene;
namespace {

// Indexed by sport number, so the order must match the switch in writeCharacterFiles. The last
// values, 1, 100, 201 and 301, are also the style numbers the builders give to styleSection.
const SportCourse kSportCourses[] = {
    {"BK2-%03d", "Bike Courses", 1},
    {"RN2-%03d", "Run Courses", 100},
    {"RW2-%03d", "Row Courses", 201},
    {"VK2-%03d", "Velkart Courses", 301},
};

// Paired by position with kColourValues: a word added here needs a colour at the same place there,
// or colourTextures reads past the end.
const char* const kColours[] = {"Red",    "Green",  "Blue", "Yellow", "White",
                                "Orange", "Purple", "Cyan", "Maroon", "Black"};
// Writer::texture passes on red, green and blue only, so the fourth number does not reach the
// image.
const RGBA kColourValues[] = {{200, 30, 30, 255},   {30, 160, 40, 255},  {40, 70, 200, 255},  {230, 210, 40, 255},
                              {240, 240, 240, 255}, {240, 140, 30, 255}, {130, 40, 170, 255}, {40, 200, 210, 255},
                              {120, 20, 40, 255},   {25, 25, 25, 255}};

using ClipMaker = std::function<std::shared_ptr<AnimClip>(int)>;

// Collects the first failure, so the steps read as a list.
class Writer {
public:
    explicit Writer(fs::path folder) : folder_(std::move(folder)) {
        std::error_code ec;
        // Creates the character folder along with Textures inside it. Folders that already exist
        // are no error, so files can be written again over an earlier run.
        fs::create_directories(folder_ / "Textures", ec);
        ok = !ec;
    }
    bool ok;

    // Testing `ok` first means that nothing more is written after a failure and that a later
    // success cannot hide it.
    void model(const Clump& clump, const std::string& file) { ok = ok && clump.writeFile((folder_ / file).string()); }
    // Clips stem-01.anm .. stem-NN.anm.
    void clips(const std::string& stem, int count, const ClipMaker& make) {
        // Numbers start at 1 and have at least two digits: the stem RoadBike01 gives
        // RoadBike01-01.anm first.
        for (int n = 1; n <= count; ++n) {
            char suffix[16];
            std::snprintf(suffix, sizeof suffix, "-%02d.anm", n);
            ok = ok && make(n)->writeFile((folder_ / (stem + suffix)).string());
        }
    }
    // A rider: its model, its crash model with the crash clip, and its clips.
    void rider(const Clump& body, const std::string& stem, int count, const ClipMaker& make) {
        model(body, stem + ".dff");
        model(body, stem + "Crash.dff");
        // The crash clip is simply clip 1 under another name, without a number.
        ok = ok && make(1)->writeFile((folder_ / (stem + "Crash.anm")).string());
        clips(stem, count, make);
    }
    void texture(const std::string& name, RGBA colour) {
        ok = ok && writeImage(*solidImage(colour.red, colour.green, colour.blue),
                              (folder_ / "Textures" / (name + ".png")).string());
    }
    // One texture per slot colour: the name with "%s" where the colour word goes.
    void colourTextures(const char* format) {
        for (std::size_t c = 0; c < std::size(kColours); ++c) {
            char name[96];
            // The format must hold exactly one %s: "RoadBike02_%s" becomes RoadBike02_Red, and
            // texture() adds ".png".
            std::snprintf(name, sizeof name, format, kColours[c]);
            texture(name, kColourValues[c]);
        }
    }
    fs::path path(const std::string& file) const { return folder_ / file; }

private:
    fs::path folder_;
};

// Makes the path as the INI section holds it, with backslashes and starting at Characters;
// Writer::path gives the real path on disk.
std::string characterPath(const std::string& folder, const std::string& file) {
    return "Characters\\" + folder + "\\" + file;
}

// A vehicle type of a style: its model's file stem, its display name, its base texture.
struct VehicleType {
    std::string stem, name, base;
};

// Builds the keys of one style. The rider keys come from the caller and stay in order; the vehicle
// keys are made from the list, one model per type, which is why both vehicle counts are the same
// number.
IniSection styleSection(int charStyle, const std::string& folder,
                        std::vector<std::pair<std::string, std::string>> riders,
                        const std::vector<VehicleType>& vehicles) {
    char name[32];
    // Style 1 becomes CharStyle0001, style 201 CharStyle0201.
    std::snprintf(name, sizeof name, "CharStyle%04d", charStyle);
    IniSection section{name, std::move(riders)};
    auto& keys = section.second;
    // Goes in second place, behind the rider count that each builder puts first. An empty list has
    // no second place, so there it goes to the front.
    keys.insert(keys.begin() + (keys.empty() ? 0 : 1), {"CharTexPath", characterPath(folder, "Textures\\")});
    keys.push_back({"NumVehicleDFFs", std::to_string(vehicles.size())});
    keys.push_back({"VehicleTexPath", characterPath(folder, "Textures\\")});
    keys.push_back({"NumVehicleTypes", std::to_string(vehicles.size())});
    for (std::size_t i = 0; i < vehicles.size(); ++i) {
        char index[8];
        // The index counts from 00 in list order, so the order of the vehicles decides their type
        // numbers.
        std::snprintf(index, sizeof index, "%02d", static_cast<int>(i));
        keys.push_back({std::string("VehicleDFFName") + index, vehicles[i].name});
        keys.push_back({std::string("VehicleDFF") + index, characterPath(folder, vehicles[i].stem + ".dff")});
        keys.push_back({std::string("VehicleBaseTex") + index, vehicles[i].base});
    }
    return section;
}

constexpr RGBA kGrey{180, 180, 190, 255};
constexpr RGBA kDark{30, 30, 30, 255};

CharacterFiles cycling(const fs::path& data) {
    const std::string folder = "RoadBike";
    Writer w(data / "Characters" / folder);
    // The name given to the model is also the name of a texture written further down; keep the two
    // alike.
    w.model(*roadBike("RoadBikeBase"), "RoadBike01.dff");
    w.model(*roadBikeCollision(), "RoadBike01Collision.dff");
    // Does not go through a Writer method, so it has to check and update `ok` itself.
    w.ok = w.ok && writeFileWith(w.path("RoadBike01.uva").string(),
                                 [](Stream& s) { return roadBikeUVAnims()->streamWrite(s); });
    w.clips("RoadBike01", kAnimationClips, roadBikeClip);
    for (const char* stem : {"RoadRiderMale", "RoadRiderFemale"})
        w.rider(*rider(std::string(stem) + "_Red"), stem, kAnimationClips, riderClip);
    w.model(*roadHandlebars(), "RoadHandlebars.dff");
    // The handlebars have two clips, not the full set that the bike and riders get.
    w.clips("RoadHandlebars", 2, roadHandlebarsClip);
    for (const char* name : {"RoadBikeBase", "Bottle", "Collision"}) w.texture(name, kGrey);
    w.texture("Wheel", kDark);
    w.texture("Glove", kDark);
    // Ten colours for each of three names make 30 textures.
    for (const char* format : {"RoadBike02_%s", "RoadRiderMale_%s", "RoadRiderFemale_%s"}) w.colourTextures(format);

    CharacterFiles files;
    files.vehicleModel = w.path("RoadBike01.dff");
    files.riderModel = w.path("RoadRiderMale.dff");
    files.animationClips = kAnimationClips;
    files.style = styleSection(1, folder,
                               {{"NumCharDFFs", "2"},
                                {"CharDFFFemale", characterPath(folder, "RoadRiderFemale.dff")},
                                {"CharDFFMale", characterPath(folder, "RoadRiderMale.dff")}},
                               {{"RoadBike01", "Road Bike", "RoadBikeBase"}});
    // Read last, after every write has had its chance to clear it.
    files.ok = w.ok;
    return files;
}

// Runners are their own vehicle, one model per gender, and have no rider model.
CharacterFiles running(const fs::path& data) {
    constexpr int kClips = 14;
    const std::string folder = "Runner";
    Writer w(data / "Characters" / folder);
    const BodyShape shape;
    // Captures the shape by value, so the clip maker carries its own copy.
    const ClipMaker clip = [shape](int n) { return riderBodyClip(BodyMotion::Running, shape, n); };
    for (const char* stem : {"FemaleRunner", "MaleRunner"}) {
        // Both genders get the same body and clips; only the file names differ.
        w.model(*riderBody("RunnerBase", shape), std::string(stem) + ".dff");
        w.model(*vehicleCollision({0.8f, 2.5f, 0.6f}), std::string(stem) + "Collision.dff");
        w.clips(stem, kClips, clip);
    }
    w.texture("RunnerBase", {60, 90, 160, 255});

    CharacterFiles files;
    // One model stands for the style here, though the section lists both. The rider model is left
    // unset.
    files.vehicleModel = w.path("FemaleRunner.dff");
    files.animationClips = kClips;
    files.style =
        styleSection(100, folder, {{"NumCharDFFs", "0"}},
                     {{"FemaleRunner", "Female Runner", "RunnerBase"}, {"MaleRunner", "Male Runner", "RunnerBase"}});
    files.ok = w.ok;
    return files;
}

// Kayak, rowing shell and surf ski (boat types 0, 1, 2), one paddler model per gender.
CharacterFiles rowing(const fs::path& data) {
    const std::string folder = "Boats";
    Writer w(data / "Characters" / folder);
    // Each row drives a boat's model, collision model, clips and texture. The section below lists
    // the boats again, and that second list sets their type numbers, so keep both in the same
    // order.
    const struct {
        BoatKind kind;
        const char* stem;
        const char* base;
    } boats[] = {{BoatKind::Kayak, "Kayak", "KayakBase"},
                 {BoatKind::RowingShell, "RowingShell", "ShellBase"},
                 {BoatKind::SurfSki, "SurfSki", "SurfSkiBase"}};
    for (const auto& b : boats) {
        w.model(*boat(b.kind, b.base), std::string(b.stem) + ".dff");
        w.model(*vehicleCollision({1.2f, 1.0f, 6.0f}), std::string(b.stem) + "Collision.dff");
        w.clips(b.stem, kAnimationClips, boatClip);
        w.texture(b.base, kGrey);
    }
    // Used for the paddlers' model and for their clips, so both are made to the same proportions.
    const BodyShape seated{0.9f, 0, 1};
    const ClipMaker clip = [seated](int n) { return riderBodyClip(BodyMotion::Paddling, seated, n); };
    for (const char* stem : {"PaddlerFemale", "PaddlerMale"})
        w.rider(*riderBody("PaddlerBase", seated), stem, kAnimationClips, clip);
    w.texture("Paddle", {200, 170, 90, 255});
    // Nine names in ten colours make 90 textures. The colour word need not come last:
    // "Zazu_V10_%s_d" gives Zazu_V10_Red_d.png.
    for (const char* format :
         {"Sculmare01_%s", "X_Class_Rowing_Shell01_%s", "Zazu_V10_%s_d", "KayakerFemale_%s", "KayakerMale_%s",
          "RowerFemale_%s", "RowerMale_%s", "Remvaro_Female_%s_d", "Remvaro_Male_%s_d"})
        w.colourTextures(format);

    CharacterFiles files;
    files.vehicleModel = w.path("Kayak.dff");
    files.riderModel = w.path("PaddlerMale.dff");
    files.animationClips = kAnimationClips;
    files.style = styleSection(201, folder,
                               {{"NumCharDFFs", "2"},
                                {"CharDFFFemale", characterPath(folder, "PaddlerFemale.dff")},
                                {"CharDFFMale", characterPath(folder, "PaddlerMale.dff")}},
                               {{"Kayak", "Kayak", "KayakBase"},
                                {"RowingShell", "Rowing Shell", "ShellBase"},
                                {"SurfSki", "Surf Ski", "SurfSkiBase"}});
    files.ok = w.ok;
    return files;
}

// The pedal car and its child driver.
CharacterFiles pedalCars(const fs::path& data) {
    constexpr int kClips = 4;
    const std::string folder = "Velkart";
    Writer w(data / "Characters" / folder);
    w.model(*pedalCar("VelkartBase"), "Velkart.dff");
    w.model(*vehicleCollision({1.6f, 1.2f, 2.6f}), "VelkartCollision.dff");
    w.clips("Velkart", kClips, pedalCarClip);
    const BodyShape child{1.4f, 0.4f, 0.6f};
    // Writes Velkid.dff, its crash model and crash clip, and four numbered clips.
    w.rider(*riderBody("VelkidBase", child), "Velkid", kClips,
            [child](int n) { return riderBodyClip(BodyMotion::Driving, child, n); });
    w.texture("VelkartBase", kGrey);
    w.texture("Wheel", kDark);
    w.texture("Velkart", {220, 60, 40, 255});
    w.texture("Velkid", {250, 200, 60, 255});

    CharacterFiles files;
    files.vehicleModel = w.path("Velkart.dff");
    files.riderModel = w.path("Velkid.dff");
    files.animationClips = kClips;
    // With a single driver the key is plain CharDFF, without the gender endings of the other
    // styles.
    files.style = styleSection(301, folder, {{"NumCharDFFs", "1"}, {"CharDFF", characterPath(folder, "Velkid.dff")}},
                               {{"Velkart", "Pedal Car", "VelkartBase"}});
    files.ok = w.ok;
    return files;
}

}  // namespace

// Points into the static table, so the result stays valid and must not be freed. Numbers outside
// 0..3 give null.
const SportCourse* sportCourse(int sport) {
    return sport >= 0 && sport < static_cast<int>(std::size(kSportCourses)) ? &kSportCourses[sport] : nullptr;
}

CharacterFiles writeCharacterFiles(int sport, const fs::path& dataFolder) {
    switch (sport) {
        case 0: return cycling(dataFolder);
        case 1: return running(dataFolder);
        case 2: return rowing(dataFolder);
        case 3: return pedalCars(dataFolder);
        // An unknown sport creates no folder and writes no file.
        default: return {};
    }
}

}  // namespace mv2::coursegen
