// The computer riders' records: read from the profile's course key (or the
// profile's default riders), written with the course settings.
#include "engine/core/mv2_game.h"

#include "engine/core/registry_layout.h"
#include "engine/core/registry_state.h"
#include "engine/core/settings_reg_key.h"
#include "platform/registry/registry.h"

#include <cstdio>

namespace {

constexpr size_t kNameSize = 101;
constexpr size_t kFileSize = 260;

// Reading and writing share these names: rider 3 with "Speed" gives Pacer03Speed, and an empty
// suffix gives the in-use flag Pacer03. The two-digit form is part of the stored name, so changing
// it would lose existing records.
std::string riderValue(int n, const char* what) {
    char name[48];
    std::snprintf(name, sizeof name, "Pacer%02d%s", n, what);
    return name;
}

// The course key holds its own riders only when its Pacer00 is a DWORD other than -1.
bool holdsRiders(const CSettingsRegKey& key) {
    int32_t pacer0 = 0;
    return key.ReadDword("Pacer00", pacer0) && pacer0 != -1;
}

// Reads the records until the first record after the user's own that is not in use.
void ReadRiders(const CSettingsRegKey& key, CharacterBlock& riders) {
    for (int n = 0; n < kCharacterCount; ++n) {
        int32_t inUse = 0;
        bool stored = key.ReadDword(riderValue(n, ""), inUse);
        // Record 0 is read even without a stored flag. After it a gap ends the list: with 1, 2 and
        // 4 in use, 4 is not read.
        if (n >= 1 && (!stored || inUse == 0)) break;
        _CharacterDataStruct& r = riders[n];
        r.Pacer = true;
        key.ReadDword(riderValue(n, "Speed"), r.Speed);
        key.ReadDword(riderValue(n, "Power"), r.Power);
        key.ReadDword(riderValue(n, "BikeType"), r.BikeType);
        key.ReadDword(riderValue(n, "Gender"), r.Gender);
        key.ReadText(riderValue(n, "Name"), r.Name, kNameSize);
        key.ReadText(riderValue(n, "File"), r.File, kFileSize);
        key.ReadText(riderValue(n, "TextureDir"), r.TextureDir, kFileSize);
    }
}

// In the rowing sport the edition decides the boats: a single, a kayak or a
// canoe, each with its own pair of rider models. The remainder keeps the sign of
// the gender, as stored files were made that way.
void ApplyRowingEdition(CharacterBlock& riders, int edition) {
    for (_CharacterDataStruct& r : riders) {
        if (!r.Pacer) continue;
        switch (edition) {
            case 0:
                r.BikeType = 1;
                // A gender outside the pair is moved into it by parity, so 0 becomes 2 and 5
                // becomes 3.
                if (r.Gender < 2 || r.Gender > 3) r.Gender = r.Gender % 2 + 2;
                break;
            case 1:
                r.BikeType = 0;
                if (r.Gender > 1) r.Gender = r.Gender % 2;
                break;
            case 2:
                r.BikeType = 2;
                // Here 1 becomes 5, while a gender of 4 or more stays as it is.
                if (r.Gender < 4) r.Gender = r.Gender % 2 + 4;
                break;
            default: break;
        }
    }
}

// The lower bound comes last, so a count of 0, as used when there is no course data, gives type 0
// and not -1.
int32_t ClampedVehicleType(int32_t type, int32_t vehicleTypes) {
    if (type >= vehicleTypes) type = vehicleTypes - 1;
    if (type < 0) type = 0;
    return type;
}

// Writes records 1 to 31 whether in use or not. Zeroing the unused ones keeps a rider removed
// since the last save from coming back at the next read. The clamped type is also stored back into
// the block.
void WriteComputerRiders(CSettingsRegKey& key, CharacterBlock& riders, int32_t vehicleTypes) {
    for (int n = 1; n < kCharacterCount; ++n) {
        _CharacterDataStruct& r = riders[n];
        if (r.Pacer) {
            r.BikeType = ClampedVehicleType(r.BikeType, vehicleTypes);
            key.WriteDword(riderValue(n, ""), 1);
            key.WriteDword(riderValue(n, "Speed"), r.Speed);
            key.WriteDword(riderValue(n, "Power"), r.Power);
            key.WriteDword(riderValue(n, "BikeType"), r.BikeType);
            key.WriteDword(riderValue(n, "Gender"), r.Gender);
            key.WriteText(riderValue(n, "Name"), r.Name);
            key.WriteText(riderValue(n, "File"), r.File);
            key.WriteText(riderValue(n, "TextureDir"), r.TextureDir);
        } else {
            for (const char* number : {"", "Speed", "Power", "BikeType", "Gender"})
                key.WriteDword(riderValue(n, number), 0);
            for (const char* text : {"Name", "File", "TextureDir"}) key.WriteText(riderValue(n, text), "");
        }
    }
}

}  // namespace

// Riders come wholly from the course key or wholly from the profile's defaults, never mixed.
// Without PersonalData the block still exists and holds only default records.
void MV2Game::ReadRegistryCharacterData() {
    if (!CharacterData) CharacterData = std::make_unique<CharacterBlock>();
    // Clearing before the early return keeps riders of an earlier course from surviving, and
    // refilling the same block leaves pointers to it valid.
    CharacterData->fill({});
    if (!PersonalData) return;
    const char* profile = ProfileNameForKeys();
    CSettingsRegKey course(nullptr, nullptr, profile, GameData ? GameData->Sport : -1,
                           GameData ? GameData->CourseID : -1, LegacyRegistry);
    if (GameData && holdsRiders(course)) {
        ReadRiders(course, *CharacterData);
    } else {
        ReadRiders(CSettingsRegKey(nullptr, nullptr, profile, -1, -1, LegacyRegistry), *CharacterData);
    }
    // Adjusts only the records in memory; the keys change at the next write.
    if (CurrentSport() == 2) ApplyRowingEdition(*CharacterData, GlobalData ? GlobalData->OEM : 0);
}

// Saves the computer riders twice, to the caller's course key and to the profile key that
// ReadRegistryCharacterData falls back on. The latest save thus also sets the defaults for courses
// without riders of their own.
void MV2Game::WriteRegistryCharacterData(CSettingsRegKey& courseKey) {
    if (!CharacterData) return;
    CharacterBlock& riders = *CharacterData;
    int32_t vehicleTypes = CourseData ? CourseData->NumVehicleTypes : 0;
    _CharacterDataStruct& own = riders[0];
    own.BikeType = ClampedVehicleType(own.BikeType, vehicleTypes);
    // holdsRiders looks for this value, so from now on the course key is read in place of the
    // profile's defaults.
    courseKey.WriteDword("Pacer00", 1);
    courseKey.WriteText("Pacer00Name", own.Name);
    courseKey.WriteText("Pacer00TextureDir", own.TextureDir);
    courseKey.WriteDword("Pacer00BikeType", own.BikeType);
    courseKey.WriteDword("Pacer00Gender", own.Gender);
    WriteComputerRiders(courseKey, riders, vehicleTypes);

    CSettingsRegKey profileKey = CSettingsRegKey::InitForWrite(nullptr, ProfileNameForKeys(), -1, -1, LegacyRegistry);
    // Of the user's own record the profile gets only type and gender; ReadRiders reads record 0
    // there without needing its flag.
    profileKey.WriteDword("Pacer00BikeType", own.BikeType);
    profileKey.WriteDword("Pacer00Gender", own.Gender);
    WriteComputerRiders(profileKey, riders, vehicleTypes);
}

// Points the caller's key object at the course's key, or at the base key when there is no course
// name or its key does not open. The old handle is closed before the object is reused.
void MV2Game::PrepForRegReadOfCharData(mv2::registry::Key* key) {
    if (!key || !GameData) return;
    const std::string& base = mv2::core::registryState().registryPath;
    std::string course = mv2::core::courseKeyName(GameData->Sport, GameData->CourseID);
    key->close();
    using mv2::registry::Hive;
    if (course.empty() ||
        mv2::registry::Key::open(Hive::LocalMachine, base + course + "\\", *key) != mv2::registry::Success)
        mv2::registry::Key::open(Hive::LocalMachine, base, *key);
}
