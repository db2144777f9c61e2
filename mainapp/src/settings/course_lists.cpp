// The course page, the pacer page and the rider's options of the selected course.
#include "mainapp/src/settings/settings_lists.h"

#include "engine/core/mv2_game.h"
#include "engine/core/registry_layout.h"
#include "mainapp/src/interface/data_update_writer.h"
#include "mainapp/src/settings/course_bsp_path.h"
#include "mainapp/src/settings/menu_engine.h"
#include "mainapp/src/settings/menu_settings_context.h"
#include "mainapp/src/settings/menu_shell.h"
#include "mainapp/src/settings/menu_text.h"
#include "mainapp/src/settings/settings_push.h"
#include "platform/paths/paths.h"

#include <cstdlib>

namespace mv2::mainapp {

namespace {

// Course lengths come in feet and are sent in miles.
constexpr float kFeetPerMile = 5280.0f;
// A pacer this fast keeps pace with the rider.
constexpr int32_t kUltraRabbitSpeed = 999;

// The course's description, read for one builder and freed with it.
class CourseDescription {
public:
    // Keeps a reference to the engine, which must outlive this object because the destructor frees
    // the record through it. Copying is deleted, as two copies would free the same record twice.
    CourseDescription(MenuEngine& engine, int sport, int courseIndex) : engine_(engine) {
        engine_.ReadCourseDescription(&record_, sport, courseIndex);
    }
    ~CourseDescription() { engine_.FreeCourseDescription(&record_); }
    CourseDescription(const CourseDescription&) = delete;
    CourseDescription& operator=(const CourseDescription&) = delete;
    const _CourseDataStruct& operator*() const { return record_; }
    const _CourseDataStruct* operator->() const { return &record_; }

private:
    MenuEngine& engine_;
    _CourseDataStruct record_;
};

// Takes its values from two sources: the description says what the course has, such as its paths
// and a motorcycle, and the copy holds what the rider chose for it.
void addCourseParams(DataUpdateWriter& writer, const std::string& identifier, const _CourseDataStruct& description,
                     const _CourseDataStruct& copy) {
    writer.BeginParams();
    // The index counts the entire course as 0 and the named paths from 1, the same order in which
    // the elements are written below.
    writer.BeginParamWithAttribute("pathList", "selectedIndex", copy.AltPathIndex);
    writer.AddElement("path", identifier + "-EntireCourse", "label", "Entire Course");
    // Entry 0 of the description's paths is the entire course itself.
    for (size_t n = 1; n < description.AltPathName.size(); ++n)
        writer.AddElement("path", identifier + "-" + description.AltPathName[n], "label", description.AltPathName[n]);
    writer.EndParam();
    writer.AddParamBool("reverseDirection", copy.ReverseDirection[0]);
    writer.AddParamBool("turnAroundAtEnd", copy.TurnAround[0]);
    // Any point of view other than 1 is sent as false.
    writer.AddParamBool("3rdPerson", copy.POV == 1);
    writer.AddParamBool("showHandleBars", copy.Handlebars);
    writer.AddParamBool("bikesCrashCars", copy.CrashCars);
    writer.AddParamBool("useDrafting", copy.Drafting != 0);
    writer.AddParamBool("onlyDraftLiveRiders", copy.LiveDraftingOnly != 0);
    // A course without a motorcycle sends false, whatever the rider's copy says.
    writer.AddParamBool("showMotocam", description.Motorcycle && copy.Motocam);
    writer.AddParamFloat("startAtInMiles", copy.FStartAt);
    writer.EndParams("course");
}

// Item identifiers and picture paths for the two figures. The pointers refer to string literals,
// so nothing has to be freed.
struct RiderImages {
    const char *female, *male, *femaleImage, *maleImage;
};

// The rider figures of a course's vehicle kind; none for a kind without figures.
std::optional<RiderImages> riderImagesOf(int kind, int edition) {
    switch (kind) {
        case 1: return RiderImages{"femaleRoad", "maleRoad", "images/FemaleRoad.png", "images/MaleRoad.png"};
        case 2:
            return RiderImages{"femaleMountain", "maleMountain", "images/FemaleMountain.png",
                               "images/MaleMountain.png"};
        case 100: return RiderImages{"femaleRun", "maleRun", "images/FemaleRun.png", "images/MaleRun.png"};
        case 101: return RiderImages{"femaleSki", "maleSki", "images/FemaleSki.png", "images/MaleSki.png"};
        case 102: return RiderImages{"femaleSkate", "maleSkate", "images/FemaleSkate.png", "images/MaleSkate.png"};
        default: break;
    }
    // Kinds 200 to 299 share the rowing figures. The edition changes the pictures but not the
    // identifiers, which stay femaleRow and maleRow.
    if (kind < 200 || kind > 299) return std::nullopt;
    if (edition == 1) return RiderImages{"femaleRow", "maleRow", "images/FemaleKayaker.png", "images/MaleKayaker.png"};
    if (edition == 2)
        return RiderImages{"femaleRow", "maleRow", "images/Remvaro_Female_Icon.png", "images/Remvaro_Male_Icon.png"};
    return RiderImages{"femaleRow", "maleRow", "images/FemaleRower.png", "images/MaleRower.png"};
}

// A kind without styles adds nothing, and the caller then sends an empty list.
void addBikeStyles(DataUpdateWriter& writer, int kind, int edition) {
    auto style = [&](const char* id, const char* image, const char* label) {
        writer.AddItem({"bikeyStyle", "imageUrl", "label"}, {id, image, label}, false, "id");
    };
    if (kind == 1) {
        style("trek", "images/RoadBike01.png", "Trek");
        style("softride", "images/RoadBike02.png", "Softride");
    } else if (kind == 2) {
        style("trek", "images/MountainBike01.png", "Trek");
    } else if (kind >= 200 && kind <= 299) {
        if (edition == 1)
            style("sculmare", "images/Sculmare.png", "Sculmare");
        else if (edition == 2)
            style("remvaro", "images/Zazu_V-10_Boat_Icon.png", "Remvaro");
        else
            style("singleskull", "images/XClassShell.png", "X Class Shell");
    }
}

// The first test that fits decides the type: a file, then a power, then a speed. A record with
// both a file and a power is therefore sent as a past performance.
void addPacer(DataUpdateWriter& writer, const _CharacterDataStruct& pacer) {
    // Odd values are male and even ones female.
    std::string gender = (pacer.Gender % 2 != 0) ? "male" : "female";
    if (!pacer.File.empty()) {
        writer.AddItem({"pacer", "type", "gender", "ppf"},
                       {pacer.Name, "pastPerformance", gender, FileNamePartOf(pacer.File)}, false, "name");
    } else if (pacer.Power > 0) {
        writer.AddItem({"pacer", "type", "gender", "power"},
                       {pacer.Name, "constantPower", gender, Printed("%d", pacer.Power)}, false, "name");
    } else if (pacer.Speed >= kUltraRabbitSpeed) {
        writer.AddItem({"pacer", "type", "gender"}, {pacer.Name, "ultraRabbit", gender}, false, "name");
    } else {
        // Speed is kept in tenths: 185 is sent as 18.5. The absolute value keeps a second minus
        // sign from following the point, so -185 gives -18.5.
        writer.AddItem(
            {"pacer", "type", "gender", "speed"},
            {pacer.Name, "constantSpeed", gender, Printed("%d.%d", pacer.Speed / 10, std::abs(pacer.Speed % 10))},
            false, "name");
    }
}

}  // namespace

const char* const SettingsLists::kCreditsText =
    "Movantris 2 KT for Rowing\n"
    "Trelvan\n\n"
    "Built with SDL2, Mesa, OpenAL Soft, Bullet, ENet, Lua, tinyxml2, zlib, libpng, Speex, SQLite, FreeType, "
    "FFmpeg and Dear ImGui.";

// Returns false, with nothing sent, until the menus have started and the game's data exists. The
// version and credits go out as updates of their own before the list.
bool SettingsLists::SendCourseList() {
    if (!context_.shell.MenusStarted()) return false;
    MV2Game* game = context_.engine.game();
    if (!game || !game->GameData) return false;
    const int sport = context_.buildSport;
    const char* letters = core::sportLetters(sport);

    send(FormatStringDataUpdate("versionText", context_.versionText));
    // CDATA lets the line breaks and punctuation pass unescaped; the text must not contain the
    // closing mark ]]>.
    send(std::string("<dataUpdate id=\"creditsText\" type=\"stringNode\"><![CDATA[") + kCreditsText +
         "]]></dataUpdate>");

    DataUpdateWriter writer;
    writer.Begin(true);
    writer.BeginArray("courseList");
    // The index runs through the name table, the descriptions and the rider's copies alike, so the
    // course count must fit all of them.
    for (int i = 0; i < context_.courseCount(); ++i) {
        const std::string& name = game->CourseNameTable[sport][i];
        // Read and freed within one round, so only one description is held at a time.
        CourseDescription description(context_.engine, sport, i);
        // Identifiers count from 1 while the index counts from 0: index 4 of rowing becomes
        // RW2-005. The picture's file name is built from it too.
        std::string identifier = Printed("%s2-%03d", letters, i + 1);
        writer.AddItem({"course", "imageLabel", "imageUrl", "listLabel", "distance", "isInstalled"},
                       {identifier, name, "images/" + identifier + ".png", name,
                        Printed("%4.2f", static_cast<double>(description->Length / kFeetPerMile)),
                        MenuSettings::CourseWorldFileExists(*description) ? "true" : "false"},
                       true, "id");
        // Has to follow AddItem directly, since the parameters belong to the item just written,
        // and it ends them itself.
        addCourseParams(writer, identifier, *description, context_.tables[i].course);
    }
    writer.EndArray();
    // Sent in the same update as the list it points into.
    writer.AddArrayInt("currentCourseIndex", context_.selectedCourse());
    writer.End();
    send(writer.text());
    return true;
}

// Sends the recorded rides for the selected course together with its computer riders. A missing
// folder or copy leaves the list in question empty, but both are still sent.
bool SettingsLists::SendPerformanceLists() {
    if (!context_.shell.MenusStarted()) return false;
    MV2Game* game = context_.engine.game();
    if (!game || !game->GameData) return false;
    std::optional<std::string> coursePath = GetCourseBspPath(context_.buildSport, context_.selectedCourse());
    // A selected course without a world file falls back to the first course of the sport.
    if (!coursePath) coursePath = GetCourseBspPath(context_.buildSport, 0);
    std::string dataFolder = game->GlobalData ? game->GlobalData->DataPath : std::string();

    DataUpdateWriter writer;
    writer.Begin(true);
    writer.BeginArray("pastPerformanceList");
    if (coursePath && !dataFolder.empty()) {
        // Recorded rides lie below the data folder in the same subfolder as the course's world
        // file: for Lake\lake.bsp the search is Lake\*.m2p. Just the file names are sent, as
        // addPacer does for a pacer's file.
        for (const std::filesystem::path& file : paths::list(dataFolder, FolderPartOf(*coursePath) + "*.m2p"))
            writer.AddItem({"performanceFile"}, {file.filename().string()}, false, "name");
    }
    writer.EndArray();
    writer.BeginArray("pacerList");
    if (const FrontEndCourse* copy = context_.selectedCopy()) {
        // Starts at 1 because record 0 is the rider's own.
        for (int n = 1; n < kCharacterCount; ++n)
            if (copy->characters[n].Pacer) addPacer(writer, copy->characters[n]);
    }
    writer.EndArray();
    writer.End();
    send(writer.text());
    return true;
}

// Sends the choices of figure and bike first and then the current values, so an index goes out
// after the list it refers to.
bool SettingsLists::SendRiderOptionLists() {
    if (!context_.shell.MenusStarted()) return false;
    MV2Game* game = context_.engine.game();
    if (!game || !game->GameData) return false;
    const int edition = game->GlobalData ? game->GlobalData->OEM : 0;
    int kind = 0;
    {
        // The inner block frees the description as soon as the kind has been copied out of it.
        CourseDescription description(context_.engine, context_.buildSport, context_.selectedCourse());
        kind = description->CharStyle;
    }

    DataUpdateWriter writer;
    writer.Begin(true);
    writer.BeginArray("genderOptionList");
    if (std::optional<RiderImages> images = riderImagesOf(kind, edition)) {
        // Female comes first, so index 0 is female and 1 is male, which is how the gender index
        // below is read.
        writer.AddItem({"genderOption", "imageUrl", "gender"}, {images->female, images->femaleImage, "female"}, false,
                       "id");
        writer.AddItem({"genderOption", "imageUrl", "gender"}, {images->male, images->maleImage, "male"}, false, "id");
    }
    writer.EndArray();
    writer.BeginArray("bikeStyleList");
    addBikeStyles(writer, kind, edition);
    writer.EndArray();
    writer.End();
    send(writer.text());

    send(FormatIntDataUpdate("currentGenderOptionIndex", game->PersonalData ? game->PersonalData->Gender : 0));
    // Without a copy of the course these values are left out; the video quality still follows and
    // the result is still true.
    if (const FrontEndCourse* copy = context_.selectedCopy()) {
        const _CharacterDataStruct& own = copy->characters[0];
        send(FormatIntDataUpdate("currentBikeStyleIndex", own.BikeType));
        send(FormatIntDataUpdate("lapCount", copy->course.Laps));
        send(FormatFloatDataUpdate("raceDistanceInMiles", copy->course.FRaceDist, 4));
        send(FormatIntDataUpdate("raceTime", copy->course.RaceTime));
        send(FormatIntDataUpdate("currentCourseIndex", context_.selectedCourse()));
        // The label is meant for display, so an empty folder is sent as a readable text.
        send(FormatStringDataUpdate("customTextureFolderLabel", own.TextureDir.empty() ? "* none *" : own.TextureDir));
    }
    sendVideoQuality();
    return true;
}

}  // namespace mv2::mainapp
