/*
 * Checks the choices made from plain data when a rider is set up: its control mode, its vehicle
 * kind, its texture names and the named parts of its model. These are free functions, so the tests
 * are tables of inputs and expected answers with no fixture. Texture lookup has two stages:
 * default names are composed from kind, type, gender and slot, while a rider's own textures are
 * searched for through a TextureSearch, here backed by a made-up set of files. An own texture that
 * is not accepted comes back as an empty optional.
 */
#include "engine/core/character_data_struct.h"
#include "engine/riders/bike_kinds.h"
#include "engine/riders/bike_model_callbacks.h"
#include "engine/riders/bike_texture_names.h"

#include <gtest/gtest.h>

#include <set>

namespace mv2::riders {
namespace {
namespace fs = std::filesystem;

TEST(BikeControlMode, TheCreatorChoosesByTheSlotAndItsRecord) {
    struct Case {
        const char* name;
        ControlModeFacts facts;
        const char* file;
        int power, speed;
        BikeControlMode expected;
    };
    // Several rows set more than one condition to fix the order of precedence. The own slot is
    // settled first, whatever its speed; then network players and the demo come before a pacer
    // file, the file before power, and power before speed. A speed of 999 is the limit: 998 still
    // rides by speed, 999 rides with the user.
    const Case cases[] = {
        {"own slot", {.ownSlot = true}, "", 0, 999, BikeControlMode::OwnRider},
        {"own slot in the demo", {.ownSlot = true, .demoMode = true}, "", 0, 0, BikeControlMode::BySpeed},
        {"own slot, user watches", {.ownSlot = true, .userOnlyWatches = true}, "", 0, 0, BikeControlMode::RideWithUser},
        {"network player over a pacer record", {.networkPlayer = true}, "a.m2p", 200, 150, BikeControlMode::Network},
        {"exhibit with a session", {.exhibitWithSession = true}, "", 0, 0, BikeControlMode::Network},
        {"demo", {.demoMode = true}, "a.m2p", 0, 0, BikeControlMode::BySpeed},
        {"pacer file wins over power", {}, "a.m2p", 200, 150, BikeControlMode::Pacer},
        {"power", {}, "", 200, 150, BikeControlMode::ByPower},
        {"speed below 999", {}, "", 0, 998, BikeControlMode::BySpeed},
        {"speed 999 rides with the user", {}, "", 0, 999, BikeControlMode::RideWithUser},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        _CharacterDataStruct record;
        record.File = c.file;
        record.Power = c.power;
        record.Speed = c.speed;
        EXPECT_EQ(ChooseControlMode(c.facts, record), c.expected);
    }
}

TEST(BikeKinds, RowingAddsTheBoatTypeToTheStyle) {
    EXPECT_EQ(VehicleKindOf(2, 201, 1), VehicleKind::RowingShell);
    EXPECT_EQ(VehicleKindOf(2, 201, 2), VehicleKind::SurfSki);
    // Type 7 falls back to what style 201 stands for by itself, so a bad number in a record still
    // yields a usable kind.
    EXPECT_EQ(VehicleKindOf(2, 201, 7), VehicleKind::Kayak) << "an unknown boat type is no new style";
    EXPECT_EQ(VehicleKindOf(0, 1, 1), VehicleKind::RoadBike) << "only rowing adds the type";
}

TEST(BikeTextureNames, DefaultsCarryTheSlotColour) {
    struct Case {
        VehicleKind kind;
        int type, gender, slot;
        const char* vehicle;
        const char* rider;
    };
    // The colour repeats every ten slots: 10 is Red like 0, and 19 is Black like 9. The number in
    // a vehicle name is not simply the type plus one, since road type 0 gives 02 and type 1 gives
    // 01. Gender 0 or below is female, 1 is male, and higher values choose a numbered rider,
    // except for runners, where 4 is still male. Kinds drawn without a vehicle, and unknown kinds,
    // give an empty name.
    const Case cases[] = {
        {VehicleKind::RoadBike, 0, 1, 0, "RoadBike02_Red", "RoadRiderMale_Red"},
        {VehicleKind::RoadBike, 1, 0, 2, "RoadBike01_Blue", "RoadRiderFemale_Blue"},
        {VehicleKind::RoadBike, 3, 3, 2, "RoadBike04_Blue", "RoadRider03_Blue"},
        {VehicleKind::RoadBike, 0, -1, 7, "RoadBike02_Cyan", "RoadRiderFemale_Cyan"},
        {VehicleKind::RoadBike, 0, 1, 10, "RoadBike02_Red", "RoadRiderMale_Red"},
        {VehicleKind::MountainBike, 0, 2, 19, "Bike_MTB_01_Black", "MTBRider02_Black"},
        {VehicleKind::MountainBikeAlternate, 2, 1, 1, "Bike_MTB_03_Green", "MTBRiderMale_Green"},
        {VehicleKind::Runner, 0, 4, 3, "", "Male_Runner_Yellow_d"},
        {VehicleKind::CrossCountrySkier, 0, 0, 4, "", "Nordic_Skier_Female_White_d"},
        {VehicleKind::SpeedSkater, 0, 1, 5, "", "Skater_Male_Suit_Orange_d"},
        {VehicleKind::Kayak, 0, 1, 6, "Sculmare01_Purple", "KayakerMale_Purple"},
        {VehicleKind::Kayak, 101, 0, 8, "Sculmare02_Maroon", "KayakerFemale_Maroon"},
        {VehicleKind::RowingShell, 1, 2, 9, "X_Class_Rowing_Shell01_Black", "Rower02_Black"},
        {VehicleKind::RowingShell, 0, 0, 0, "X_Class_Rowing_Shell02_Red", "RowerFemale_Red"},
        {VehicleKind::SurfSki, 2, 5, 1, "Zazu_V10_Green_d", "Remvaro05_Green"},
        {VehicleKind::PedalCar, 0, 3, 4, "Velkart", "Velkid"},
        {static_cast<VehicleKind>(7), 0, 0, 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.vehicle) + " / " + c.rider);
        EXPECT_EQ(DefaultVehicleTexture(c.kind, c.type, c.slot), c.vehicle);
        EXPECT_EQ(DefaultRiderTexture(c.kind, c.gender, c.slot), c.rider);
    }
    EXPECT_EQ(RiderNormalMap(VehicleKind::Runner, 0), "");
    // Runners of gender 3 share the male map. Only some riders have a normal map; the others get
    // an empty name, not an error.
    EXPECT_EQ(RiderNormalMap(VehicleKind::Runner, 3), "Male_Runner_n");
    EXPECT_EQ(RiderNormalMap(VehicleKind::SpeedSkater, 0), "Female_Skater_n");
    EXPECT_EQ(RiderNormalMap(VehicleKind::RoadBike, 1), "");
}

// A search over a made-up disk: the files that exist are listed by their path
// below the working folder ("w") or the install folder ("i").
TextureSearch fakeSearch(std::set<std::string> files) {
    TextureSearch search;
    search.workingFolder = "/w";
    search.installFolder = "/i";
    search.roots = {"/w/Characters/Textures", "/i/Skins"};
    // The file set is captured by copy, so the search stays usable after the argument is gone.
    // Names are compared as whole strings, so a path that still contains ./ finds nothing here;
    // the code being tested must tidy it first.
    search.findFile = [files](const fs::path& base, const fs::path& relative) -> std::optional<fs::path> {
        const fs::path full = base / relative;
        if (files.count(full.generic_string())) return full;
        return std::nullopt;
    };
    return search;
}

TEST(BikeTextureNames, OwnTexturesAreFoundInsideTheCourseTextureFolders) {
    // Outside/a.dds does exist on this disk. When a case that leads to it comes back empty, the
    // reason is that it lies outside both roots, not that the file is missing.
    const TextureSearch search =
        fakeSearch({"/i/Skins/a.dds", "/i/Skins/b.dds", "/w/Characters/Textures/Team/Bike02-02.dds",
                    "/w/Characters/Textures/Team/Male_Blue.dds", "/w/Outside/a.dds",
                    "/w/Characters/Textures/Team/RowerMale_Red.dds"});
    const std::string longFolder(300, 'x');
    struct Case {
        const char* name;
        std::string choice;
        int sport, type, gender, slot;
        VehicleKind kind;
        std::optional<std::string> vehicle, rider;
    };
    // A bar separates the vehicle's file from the rider's, and each half is judged alone, so a
    // refused vehicle leaves a good rider texture in place. Without a bar a choice is one vehicle
    // file or a folder in which names are composed. In the cycling folder slot 12 counts as 2,
    // which gives Blue and the ending -02, and type 0 gives 02 as in the default names. Only an
    // over-long choice loses both halves.
    const Case cases[] = {
        {"two files below the install folder", "./Skins/a.dds|./Skins/b.dds", 0, 0, 1, 0, VehicleKind::RoadBike,
         "/i/Skins/a", "/i/Skins/b"},
        {"two files, the second missing", "./Skins/a.dds|./Skins/c.dds", 0, 0, 1, 0, VehicleKind::RoadBike,
         "/i/Skins/a", std::nullopt},
        {"one file names the vehicle only", "./Skins/a.dds", 0, 0, 1, 0, VehicleKind::RoadBike, "/i/Skins/a",
         std::nullopt},
        {"a leading bar leaves the vehicle to the folder form", "|./Skins/b.dds", 0, 0, 1, 0, VehicleKind::RoadBike,
         std::nullopt, "/i/Skins/b"},
        {"cycling folder, type 0 in slot 12", "Characters\\Textures\\Team", 0, 0, 1, 12, VehicleKind::RoadBike,
         "/w/Characters/Textures/Team/Bike02-02", "/w/Characters/Textures/Team/Male_Blue"},
        {"rowing folder joins the default rider name", "Characters\\Textures\\Team", 2, 1, 1, 0,
         VehicleKind::RowingShell, std::nullopt, "/w/Characters/Textures/Team/RowerMale_Red"},
        {"climbing out with ../", "./Skins/../../w/Outside/a.dds|./Skins/b.dds", 0, 0, 1, 0, VehicleKind::RoadBike,
         std::nullopt, "/i/Skins/b"},
        {"a file outside the texture folders", "Outside/a.dds|./Skins/b.dds", 0, 0, 1, 0, VehicleKind::RoadBike,
         std::nullopt, "/i/Skins/b"},
        {"a drive letter", "C:\\Skins\\a.dds|./Skins/b.dds", 0, 0, 1, 0, VehicleKind::RoadBike, std::nullopt,
         "/i/Skins/b"},
        {"an over-long file name", "./Skins/" + longFolder + ".dds|./Skins/b.dds", 0, 0, 1, 0, VehicleKind::RoadBike,
         std::nullopt, "/i/Skins/b"},
        {"an over-long choice is not looked at", std::string(520, '|') + "./Skins/b.dds", 0, 0, 1, 0,
         VehicleKind::RoadBike, std::nullopt, std::nullopt},
        {"empty", "", 0, 0, 1, 0, VehicleKind::RoadBike, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Found paths are returned without their .dds ending, so the expected values have none
        // either.
        EXPECT_EQ(CustomVehicleTexture(c.choice, c.sport, c.kind, c.type, c.slot, search), c.vehicle);
        EXPECT_EQ(CustomRiderTexture(c.choice, c.sport, c.kind, c.gender, c.slot, search), c.rider);
    }
}

TEST(BikeModelCallbacks, PartsAreFoundByTheBeginningOfTheirNames) {
    using namespace mv2::scene;
    auto clump = Clump::create();
    clump->setFrame(Frame::create());
    // The returned pointer refers to a frame held by the clump's tree, so it can be compared by
    // address for as long as the clump lives.
    const auto named = [&](const std::string& name) {
        Frame& f = clump->frame()->addChild(Frame::create());
        f.userData().set("name", {name});
        return &f;
    };
    Frame* front = named("Wheel Front Left Hub");
    named("Wheel Front Left");  // a second frame of the name: the first keeps the part
    Frame* rear = named("Hub_Rear");
    named("Wheel Front");  // shorter than any part's name
    Frame* bottle = named("Waterbottle");
    // A name entry holding a number has to be passed over without stopping the search.
    clump->frame()->addChild(Frame::create()).userData().set("name", {std::int32_t{7}});  // not a text
    // A part matches when the frame's name starts with the part's name, so "Wheel Front Left Hub"
    // still counts as the front left wheel. Children are visited in the order they were added,
    // which decides between two frames that both match.
    const VehicleParts parts = FindVehicleParts(*clump);
    EXPECT_EQ(parts[0], front);
    EXPECT_EQ(parts[1], rear);
    // Parts with no matching frame stay null, so a user of the result has to test each entry
    // before using it.
    EXPECT_EQ(parts[2], nullptr);
    EXPECT_EQ(parts[3], nullptr);
    EXPECT_EQ(parts[4], bottle);
}

}  // namespace
}  // namespace mv2::riders
