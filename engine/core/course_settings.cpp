// The course record's registry reader and writer, and the migration of its
// machine-wide values.
#include "engine/core/mv2_game.h"

#include "engine/core/course_description.h"
#include "engine/core/settings_reg_key.h"
#include "engine/core/settings_scaling.h"

namespace {

constexpr float kFeetPerMile = 5280.0f;
constexpr float kFeetPerKilometre = 3281.541f;
// Six hours, 6 * 3600. Race time and warm-up time share this limit, and a value beyond it is
// dropped to 0, not cut back to the limit.
constexpr int32_t kLongestRaceSeconds = 21600;

// These are the same seven fields that ReadMachineWideCourseValues and
// WriteMachineWideCourseValues handle, so the three functions have to change together. The
// migration calls this one without the other course defaults.
void SetMachineWideCourseDefaults(_CourseDataStruct& r) {
    r.BackClipPlane = 5280;
    r.LODFading = true;
    r.LODWorldspaceErrorFactor = 10;
    r.LODFadeRadius = 50;
    r.LODMaxLODLevel = 0;
    r.UseBackdrop = true;
    r.NumNPCVehicles = 0;
}

// Runs before the registry is read, so a field that no read assigns still has a defined value.
// ReverseOffset, for one, is set here and not taken from a key.
void SetCourseSettingsDefaults(_CourseDataStruct& r) {
    r.OptimizedBSP = 0;
    r.Laps = 0;
    r.WarmupLaps = 3;
    r.Reps = 0;
    r.UseIntConstantGrade = 0;
    r.IntConstantGrade = 0;
    r.StartAt = 0;
    r.RaceDist = 0;
    r.RaceTime = 0;
    r.WarmupTime = 0;
    r.FStartAt = 0;
    r.FRaceDist = 0;
    r.StartFeet = 0;
    r.RaceDistFeet = 0;
    r.Drafting = 0;
    r.LiveDraftingOnly = 1;
    r.Handlebars = true;
    r.POV = 1;
    r.StoredPOV = 1;
    r.Motocam = true;
    r.DustTrails = 1;
    r.AltPathIndex = 0;
    r.BackClipPercent = 100;
    SetMachineWideCourseDefaults(r);
    r.FiftyPercentTrees = false;
    r.NoLightmaps = false;
    r.NoTreeShadows = false;
    r.NoGrass = false;
    r.ShaderShadows = false;
    r.VehicleDensity = 100;
    r.CrashCars = false;
    r.ReverseDirection.fill(false);
    r.TurnAround.fill(false);
    r.ReverseOffset.fill({-1.0f, 0.0f});
}

void ReadMachineWideCourseValues(const CSettingsRegKey& key, _CourseDataStruct& r) {
    key.ReadDword("BackClipPlane", r.BackClipPlane);
    key.ReadFlag("LODFading", r.LODFading);
    key.ReadDword("LODWorldspaceErrorFactor", r.LODWorldspaceErrorFactor);
    key.ReadDword("LODFadeRadius", r.LODFadeRadius);
    key.ReadDword("LODMaxLODLevel", r.LODMaxLODLevel);
    key.ReadFlag("UseBackdrop", r.UseBackdrop);
    key.ReadDword("NumNPCVehicles", r.NumNPCVehicles);
}

void WriteMachineWideCourseValues(CSettingsRegKey& key, const _CourseDataStruct& r) {
    key.WriteDword("BackClipPlane", r.BackClipPlane);
    key.WriteFlag("LODFading", r.LODFading);
    key.WriteDword("LODWorldspaceErrorFactor", r.LODWorldspaceErrorFactor);
    key.WriteDword("LODFadeRadius", r.LODFadeRadius);
    key.WriteDword("LODMaxLODLevel", r.LODMaxLODLevel);
    key.WriteFlag("UseBackdrop", r.UseBackdrop);
    key.WriteDword("NumNPCVehicles", r.NumNPCVehicles);
}

bool outside(int32_t value, int32_t low, int32_t high) { return value < low || value > high; }

// A position stored in display units, or in its older form in feet.
void ReadDistance(const CSettingsRegKey& key, const char* name, const char* olderName, float feetPerUnit,
                  int32_t& older, float& units, float& feet) {
    double stored = 0;
    key.ReadDouble(name, stored);
    units = static_cast<float>(stored);
    // Zero in display units counts as not stored, so the older integer in feet is tried. With
    // miles, an older value of 10560 gives 10560 / 5280 = 2.0 units, and feet comes back as 10560.
    if (units == 0) {
        key.ReadDword(olderName, older);
        units = static_cast<float>(older) / feetPerUnit;
    }
    // Derived from the unit value in both cases, so the two floats agree whichever form was
    // stored.
    feet = units * feetPerUnit;
}

// The stored point of view is the rider's choice (0 first person, 1 third person);
// the engine's own record turns it into the camera code of the sport and view.
void ReadPointOfView(const CSettingsRegKey& key, _CourseDataStruct& r, bool own, int sport) {
    key.ReadDword("POV", r.POV);
    // Only the engine's own record gets the range check and the camera codes. Another record keeps
    // the choice as it was read, out of range or not.
    if (own) {
        if (outside(r.POV, 0, 1)) r.POV = 1;
        // Saved before the steps below rewrite POV, because StoredPointOfView falls back on it
        // once POV holds a camera code.
        r.StoredPOV = r.POV;
        // For sport 2, a nonzero ReverseView turns choice 1 into 2 and leaves 0 alone; otherwise 0
        // becomes 10 and 1 stays.
        if (sport == 2) {
            int32_t reverseView = 0;
            if (key.ReadDword("ReverseView", reverseView) && reverseView != 0) {
                if (r.POV == 1) r.POV = 2;
            } else if (r.POV == 0) {
                r.POV = 10;
            }
        }
    } else {
        r.StoredPOV = r.POV;
    }
    key.ReadFlag("Handlebars", r.Handlebars);
    if (own && r.POV == 0 && !r.Handlebars) r.POV = 2;
    key.ReadFlag("Motocam", r.Motocam);
    // Added last, on top of the code chosen above. For sport 0, choice 0 gives 10 with handlebars
    // and 2 + 10 = 12 without them, and choice 1 gives 11.
    if (own && r.Motocam && sport == 0) r.POV += 10;
}

// What the writer stores: a choice the menus set is stored as it is; a camera code
// the reader or the ride made stands for the choice that was read.
int32_t StoredPointOfView(const _CourseDataStruct& r) { return (r.POV == 0 || r.POV == 1) ? r.POV : r.StoredPOV; }

}  // namespace

void MV2Game::ReadRegistryCourseData(_CourseDataStruct* record) {
    // Null stands for the engine's own record, just as a pointer to it does.
    bool own = !record || record == CourseData.get();
    std::unique_ptr<_CourseDataStruct> created;
    if (!record) {
        // A new record is held by this local until the last line of the method, so an exception on
        // the way frees it and leaves CourseData null.
        if (!CourseData) created = std::make_unique<_CourseDataStruct>();
        record = CourseData ? CourseData.get() : created.get();
    }
    _CourseDataStruct& r = *record;
    SetCourseSettingsDefaults(r);

    int courseSport = GameData ? GameData->Sport : -1;
    int courseIndex = GameData ? GameData->CourseID : -1;
    int sport = CurrentSport();
    {
        // The block ends the life of the profile's key before the machine-wide key is opened
        // further down.
        CSettingsRegKey key(nullptr, nullptr, ProfileNameForKeys(), courseSport, courseIndex, LegacyRegistry);
        key.ReadDword("OptimizedBSP", r.OptimizedBSP);
        key.ReadDword("Laps", r.Laps);
        key.ReadDword("WarmupLaps", r.WarmupLaps);
        key.ReadDword("Reps", r.Reps);
        key.ReadDword("UseIntConstantGrade", r.UseIntConstantGrade);
        int32_t tenths = 0;
        // The grade is stored as whole tenths: 55 is read as 5.5. The writer converts back with
        // TenthsOf.
        if (key.ReadDword("IntConstantGrade", tenths)) r.IntConstantGrade = static_cast<float>(tenths) * 0.1f;
        // An out-of-range grade falls back to 0 and is not clamped, so 25.0 becomes 0 and not 20.
        if (r.IntConstantGrade < -100.0f || r.IntConstantGrade > 20.0f) r.IntConstantGrade = 0;

        float feetPerUnit = (GameData && GameData->MetricUnits) ? kFeetPerKilometre : kFeetPerMile;
        ReadDistance(key, "FStartAt", "StartAt", feetPerUnit, r.StartAt, r.FStartAt, r.StartFeet);
        ReadDistance(key, "FRaceDist", "RaceDist", feetPerUnit, r.RaceDist, r.FRaceDist, r.RaceDistFeet);
        key.ReadDword("RaceTime", r.RaceTime);
        if (outside(r.RaceTime, 0, kLongestRaceSeconds)) r.RaceTime = 0;
        key.ReadDword("WarmupTime", r.WarmupTime);
        // Needs the checked RaceTime from above: without a race time there is no warm-up time
        // either, whatever the key holds.
        if (r.RaceTime == 0 || outside(r.WarmupTime, 0, kLongestRaceSeconds)) r.WarmupTime = 0;

        // With drafting switched off globally both fields are forced to 0, and the writer then
        // skips them, so the stored choices survive.
        if (GlobalData && GlobalData->NoDrafting) {
            r.Drafting = 0;
            r.LiveDraftingOnly = 0;
        } else {
            key.ReadDword("Drafting", r.Drafting);
            key.ReadDword("LiveDraftingOnly", r.LiveDraftingOnly);
        }
        ReadPointOfView(key, r, own, sport);
        key.ReadDword("DustTrails", r.DustTrails);
        key.ReadDword("AltPathIndex", r.AltPathIndex);
        key.ReadDword("BackClipPercent", r.BackClipPercent);
        if (outside(r.BackClipPercent, 50, 150)) r.BackClipPercent = 100;
        key.ReadFlag("50PercentTrees", r.FiftyPercentTrees);
        key.ReadFlag("NoGrass", r.NoGrass);
        key.ReadFlag("NoLightmaps", r.NoLightmaps);
        key.ReadFlag("NoTreeShadows", r.NoTreeShadows);
        key.ReadDword("VehicleDensity", r.VehicleDensity);
        // Unlike the settings above that are reset, the density is clamped to 0..100: 130 becomes
        // 100.
        if (r.VehicleDensity < 0) r.VehicleDensity = 0;
        if (r.VehicleDensity > 100) r.VehicleDensity = 100;
        key.ReadFlag("CrashCars", r.CrashCars);
        key.ReadFlag("ReverseDirection", r.ReverseDirection[0]);
        key.ReadFlag("TurnAround", r.TurnAround[0]);
    }
    // Races started from the online menus always run forwards.
    if (GlobalData && GlobalData->GSGameSpyLaunched) {
        r.ReverseDirection[0] = false;
        r.TurnAround[0] = false;
    }
    // The registry holds one flag for each of these arrays. It is read into element 0 and spread
    // from there, so this has to come after the online override.
    r.ReverseDirection.fill(r.ReverseDirection[0]);
    r.TurnAround.fill(r.TurnAround[0]);

    // Opened without a profile name, which makes these values common to the profiles.
    ReadMachineWideCourseValues(CSettingsRegKey(nullptr, nullptr, nullptr, courseSport, courseIndex, LegacyRegistry),
                                r);
    // Has to follow the machine-wide read, which supplies the full count. The division truncates:
    // a density of 50 with 7 vehicles gives 350 / 100 = 3.
    if (r.VehicleDensity < 100) r.NumNPCVehicles = r.VehicleDensity * r.NumNPCVehicles / 100;
    // The game record mirrors the display values of whichever record was just read, even one that
    // is not the engine's own. The vehicle count is not mirrored.
    if (GameData) {
        GameData->BackClipPlane = r.BackClipPlane;
        GameData->LODFading = r.LODFading;
        GameData->LODWorldspaceErrorFactor = r.LODWorldspaceErrorFactor;
        GameData->LODFadeRadius = r.LODFadeRadius;
        GameData->LODMaxLODLevel = r.LODMaxLODLevel;
        GameData->UseBackdrop = r.UseBackdrop;
    }
    if (created) CourseData = std::move(created);
}

// Stores the engine's own record under the profile's key and ignores its argument. The
// machine-wide fields are left out, so the vehicle count reduced by the reader is not written back
// here.
void MV2Game::WriteRegistryCourseData(bool) {
    if (!CourseData) return;
    const _CourseDataStruct& r = *CourseData;
    int courseSport = GameData ? GameData->Sport : -1;
    int courseIndex = GameData ? GameData->CourseID : -1;
    CSettingsRegKey key = ProfileKeyForWrite(courseSport, courseIndex);
    key.WriteDword("Laps", r.Laps);
    key.WriteDword("WarmupLaps", r.WarmupLaps);
    key.WriteDword("Reps", r.Reps);
    key.WriteDword("UseIntConstantGrade", r.UseIntConstantGrade);
    key.WriteDword("IntConstantGrade", mv2::core::TenthsOf(r.IntConstantGrade));
    // The older integers in feet are zeroed because ReadDistance falls back on them when the newer
    // value is 0. A leftover 5280 would bring back a start of one mile after the rider had set it
    // to 0.
    key.WriteDword("StartAt", 0);
    key.WriteDword("RaceDist", 0);
    key.WriteDouble("FStartAt", r.FStartAt);
    key.WriteDouble("FRaceDist", r.FRaceDist);
    key.WriteDword("RaceTime", r.RaceTime);
    key.WriteDword("WarmupTime", r.WarmupTime);
    if (!GlobalData || !GlobalData->NoDrafting) {
        key.WriteDword("Drafting", r.Drafting);
        key.WriteDword("LiveDraftingOnly", r.LiveDraftingOnly);
    }
    key.WriteFlag("Handlebars", r.Handlebars);
    // A POV of 10 made from choice 0 is written as 0. Written as 10, it would fail the reader's
    // 0..1 check and come back as choice 1.
    key.WriteDword("POV", StoredPointOfView(r));
    key.WriteFlag("Motocam", r.Motocam);
    key.WriteDword("DustTrails", r.DustTrails);
    key.WriteDword("AltPathIndex", r.AltPathIndex);
    key.WriteDword("BackClipPercent", r.BackClipPercent);
    key.WriteFlag("50PercentTrees", r.FiftyPercentTrees);
    key.WriteFlag("NoLightmaps", r.NoLightmaps);
    key.WriteFlag("ShaderShadows", r.ShaderShadows);
    key.WriteFlag("NoTreeShadows", r.NoTreeShadows);
    key.WriteFlag("NoGrass", r.NoGrass);
    key.WriteDword("VehicleDensity", r.VehicleDensity);
    key.WriteFlag("CrashCars", r.CrashCars);
    key.WriteFlag("ReverseDirection", r.ReverseDirection[0]);
    key.WriteFlag("TurnAround", r.TurnAround[0]);
    // The character data goes through the same open key, so it lands beside the course values.
    WriteRegistryCharacterData(key);
}

// First half of the migration: it replaces any current CourseData with a record holding just the
// machine-wide values of one course. The matching write should follow before anything else uses
// CourseData, as the remaining fields are not given their course defaults.
void MV2Game::ReadRegistryExtraCourseDataForMigration(int sport, int index) {
    CourseData = std::make_unique<_CourseDataStruct>();
    SetMachineWideCourseDefaults(*CourseData);
    ReadMachineWideCourseValues(CSettingsRegKey(nullptr, nullptr, nullptr, sport, index, LegacyRegistry), *CourseData);
}

void MV2Game::WriteRegistryExtraCourseDataForMigration(int sport, int index) {
    if (!CourseData) return;
    CSettingsRegKey key = CSettingsRegKey::InitForWrite(nullptr, nullptr, sport, index, LegacyRegistry);
    WriteMachineWideCourseValues(key, *CourseData);
    // The record served only to carry the values across. Dropping it makes the next
    // ReadRegistryCourseData with a null argument build a complete one.
    CourseData.reset();
}

void MV2Game::DeleteAllocatedCourseData(_CourseDataStruct* record) { mv2::core::FreeCourseTextsAndLists(record); }
