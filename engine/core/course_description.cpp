/*
 * Fills a course record from one course's section of Courses.txt, copies ride values on to the
 * game record, and empties the record again. ReadCourseDescription loads the ini file once and
 * passes it through a chain of readers that each fill one part of the record. Their order matters:
 * CharStyle must be known before its section can be named, and Spline, Length and
 * CameraLocationDFF must be in the record before readPaths copies them into path 0. Lists that
 * describe the same items are filled in step, so one index serves them together.
 */
#include "engine/core/course_description.h"

#include "engine/core/course_catalogue.h"
#include "engine/core/course_data_struct.h"
#include "engine/core/course_ini_reader.h"
#include "engine/core/debug_log.h"
#include "engine/core/game_struct.h"
#include "engine/core/registry_layout.h"
#include "engine/core/working_folder.h"

#include <cstdio>
#include <cstdlib>

using mv2::core::CourseIniReader;

namespace {

// Limits are in characters of the value's text, not in its size: with 4, "12345" is cut to "1234"
// before it is converted.
constexpr size_t kCountLimit = 4;
constexpr size_t kPositionLimit = 24;
constexpr size_t kWideLimit = CourseIniReader::kTextLimit;
constexpr const char* kSoundsFolder = ".\\Sounds\\";

// The format must take exactly one int. "%02d" pads but does not cut, so 7 gives "07" and 100
// gives "100". A key longer than 63 characters would be cut by snprintf.
std::string numbered(const char* format, int n) {
    char key[64];
    std::snprintf(key, sizeof key, format, n);
    return key;
}

// The kind is itself a format: "CharStyle%04d" with style 3 names the section "CharStyle0003".
std::string styleSection(const char* kind, int style) { return numbered(kind, style); }

// A sound file of the course's Sounds folder, or nothing when the key is missing.
std::string soundFile(const CourseIniReader& course, const std::string& key) {
    std::string value = course.text(key);
    // An empty name stays empty, so a missing sound can still be told from the bare folder name.
    return value.empty() ? value : kSoundsFolder + value;
}

// The field is overwritten even when the key is missing, so a text left from an earlier course
// does not survive; the caller only learns of the gap from the result and the log.
bool readRequired(const CourseIniReader& course, const char* key, std::string& field) {
    field = course.text(key);
    if (!field.empty()) return true;
    std::string line = std::string("*** COURSE FILE MISSING: ") + key;
    WriteDebugLog(line.c_str(), nullptr, 0, false, 0, true);
    return false;
}

void readCourseBasics(const CourseIniReader& course, _CourseDataStruct& r, _GameStruct* game) {
    // The flags follow two rules. With notZero a value of "2" is on, with isOne it is off; the
    // default in the second argument decides what a missing key means.
    r.SquishSpline = course.notZero("SquishSpline", "0");
    r.Length = course.number("Length", "0.0");
    r.StartAlt = course.integer("StartAlt", "1000");
    // StartAlt goes into both records, so the two agree after a read that was given a game record.
    if (game) game->StartAlt = r.StartAlt;
    r.LoopedSpline = course.isOne("LoopedSpline", "1");
    r.PassSide = course.integer("PassSide", "0");
    r.AmbientLight = course.number("AmbientLight", "0.5");
    r.SunRed = course.integer("SunRed", "50");
    r.SunGreen = course.integer("SunGreen", "50");
    r.SunBlue = course.integer("SunBlue", "50");
    r.SunXRot = course.number("SunXRot", "30");
    r.SunZRot = course.number("SunZRot", "30");
    r.BackPlane = course.number("BackPlane", "500.0");
    r.BillboardsOK = course.notZero("BillboardsOK", "0");
    r.BillboardsOnLeft = course.notZero("BillboardsOnLeft", "1");
    // The short limit of 9 cannot change the flag, since notZero looks at the first character
    // alone.
    r.SteepGradeCrash = course.notZero("SteepGradeCrash", "0", 9);
    r.Sectors = course.notZero("Sectors", "0");
    r.WarmupSpline = course.text("WarmupSpline");
    r.RepSpline = course.text("RepSpline");
    // Both splines must be named; a course with just one of them counts as having neither a
    // warm-up nor repetitions, and CopyCourseDescriptionToGameData then zeroes the ride values for
    // both.
    r.HasWarmupAndRep = !r.WarmupSpline.empty() && !r.RepSpline.empty();
    r.WarmupLength = course.number("WarmupLength", "0.0");
    r.RepLength = course.number("RepLength", "0.0");
    if (game) game->NumMapRowsCols = course.integer("NumMapRowsCols", "0");
    r.DustDFF = course.text("DustDFF");
    // The colour parts are stored in a byte, so the file should keep them within 0..255; the cast
    // keeps the low eight bits, which turns 256 into 0. A missing key gives 255.
    r.DustRed = static_cast<uint8_t>(course.integer("DustRed", "255", kPositionLimit));
    r.DustGreen = static_cast<uint8_t>(course.integer("DustGreen", "255", kWideLimit));
    r.DustBlue = static_cast<uint8_t>(course.integer("DustBlue", "255", kWideLimit));
    // This number selects the section that readCharacterStyle opens next.
    r.CharStyle = course.integer("CharStyle", "0");
}

// Rider models: one shared model, a female and a male one, or a numbered list.
void readCharacterTypes(const CourseIniReader& style, _CourseDataStruct& r) {
    std::string shared = style.text("CharDFF");
    std::string female = style.text("CharDFFFemale");
    std::string male = style.text("CharDFFMale");
    // A shared model wins over the other two forms, even when their keys are present too. The name
    // and base texture lists are left empty here, while the other branches size them to
    // NumCharTypes, so code that indexes them must not rely on the count alone.
    if (!shared.empty()) {
        r.NumCharTypes = 1;
        r.CharDFF = {shared};
        r.CharDFFName.clear();
        r.CharBaseTex.clear();
    } else if (!female.empty() || !male.empty()) {
        r.NumCharTypes = 2;
        // Index 0 is the female model and index 1 the male one. When one is missing the other
        // takes its place, so a style that names only a male model "m" gives {"m", "m"}.
        r.CharDFF = {female.empty() ? male : female, male.empty() ? female : male};
        r.CharDFFName.assign(2, {});
        r.CharBaseTex.assign(2, {});
    } else {
        // The count is held within 0..100 before it sizes the lists: "150" gives 100 types and
        // "-5" none. At 100 types the highest key number is 99, which still fits the two digits of
        // the keys.
        r.NumCharTypes = style.count("NumCharTypes", "0", kCountLimit, 0, mv2::core::kMaxModelTypes);
        r.CharDFF.assign(r.NumCharTypes, {});
        r.CharDFFName.assign(r.NumCharTypes, {});
        r.CharBaseTex.assign(r.NumCharTypes, {});
        for (int n = 0; n < r.NumCharTypes; ++n) {
            // Types are numbered from 00, so list index and key number are the same. A missing key
            // leaves an empty text in its place instead of shifting the later types down.
            r.CharDFF[n] = style.text(numbered("CharDFF%02d", n));
            r.CharDFFName[n] = style.text(numbered("CharDFFName%02d", n));
            r.CharBaseTex[n] = style.text(numbered("CharBaseTex%02d", n));
        }
    }
}

void readVehicleTypes(const CourseIniReader& style, _CourseDataStruct& r) {
    // A plain integer without bounds, as no list is sized by it; NumVehicleTypes below is the one
    // that sizes the three lists and therefore goes through count().
    r.NumVehicleDFFs = style.integer("NumVehicleDFFs", "0", kCountLimit);
    r.VehicleTexPath = style.text("VehicleTexPath");
    r.NumVehicleTypes = style.count("NumVehicleTypes", "0", kCountLimit, 0, mv2::core::kMaxModelTypes);
    r.VehicleDFF.assign(r.NumVehicleTypes, {});
    r.VehicleDFFName.assign(r.NumVehicleTypes, {});
    r.VehicleBaseTex.assign(r.NumVehicleTypes, {});
    for (int n = 0; n < r.NumVehicleTypes; ++n) {
        r.VehicleDFF[n] = style.text(numbered("VehicleDFF%02d", n));
        r.VehicleDFFName[n] = style.text(numbered("VehicleDFFName%02d", n));
        r.VehicleBaseTex[n] = style.text(numbered("VehicleBaseTex%02d", n));
    }
}

// Opens the section named by r.CharStyle and reads both rider and vehicle types from it. The
// reader keeps a reference to the file, so the file must outlive it.
void readCharacterStyle(const mv2::ini::IniFile& file, _CourseDataStruct& r) {
    CourseIniReader style(file, styleSection("CharStyle%04d", r.CharStyle));
    r.NumCharDFFs = style.integer("NumCharDFFs", "0", kCountLimit);
    r.CharTexPath = style.text("CharTexPath");
    readCharacterTypes(style, r);
    readVehicleTypes(style, r);
}

void readChaseCameras(const CourseIniReader& course, _GameStruct* game) {
    if (!game) return;
    // The right offsets are kept negated, as the cameras apply them.
    game->ChaseCam01RightOffset = -course.number("ChaseCam01RightOffset", "15");
    game->ChaseCam01UpOffset = course.number("ChaseCam01UpOffset", "20");
    game->ChaseCam01AtOffset = course.number("ChaseCam01AtOffset", "-25");
    // The default is negated like a value from the file: a missing key gives -(-10) = 10 here, and
    // -15 for the first camera's right offset.
    game->ChaseCam02RightOffset = -course.number("ChaseCam02RightOffset", "-10");
    game->ChaseCam02UpOffset = course.number("ChaseCam02UpOffset", "15");
    game->ChaseCam02AtOffset = course.number("ChaseCam02AtOffset", "16");
    game->ChaseCam03RightOffset = -course.number("ChaseCam03RightOffset", "-6");
    game->ChaseCam03UpOffset = course.number("ChaseCam03UpOffset", "2");
    game->ChaseCam03AtOffset = course.number("ChaseCam03AtOffset", "-2");
}

// Impact, reverse and ambient sounds get the Sounds folder put in front, while the ground contact
// and crash sounds keep the name just as the course writes it.
void readSounds(const CourseIniReader& course, _CourseDataStruct& r) {
    r.ImpactWave = soundFile(course, "ImpactWave");
    r.ReverseWave = soundFile(course, "ReverseWave");
    r.GroundContactWave = course.text("GroundContactWave");
    r.NumCrashWaves = course.count("NumCrashWaves", "0", CourseIniReader::kNumberLimit, 0, mv2::core::kMaxSoundFiles);
    r.CrashWave.clear();
    // Keys count from 1 without padding (CrashWave1, CrashWave2), so key n lands at index n - 1.
    // Missing names are pushed as empty texts to keep that relation.
    for (int n = 1; n <= r.NumCrashWaves; ++n) r.CrashWave.push_back(course.text(numbered("CrashWave%d", n)));
    r.NumAmbientWaves =
        course.count("NumAmbientWaves", "1", CourseIniReader::kNumberLimit, 0, mv2::core::kMaxSoundFiles);
    r.AmbientWave.clear();
    for (int n = 1; n <= r.NumAmbientWaves; ++n)
        r.AmbientWave.push_back(soundFile(course, numbered("AmbientWave%d", n)));
    r.AmbientWaveSectorIndex = course.text("AmbientWaveSectorIndex");
}

void readPositionalSounds(const CourseIniReader& course, _CourseDataStruct& r) {
    // Bounded before the loop, because each number up to the count adds an entry to six lists
    // whether or not its keys exist.
    r.NumPosWaves = course.count("NumPosWaves", "0", CourseIniReader::kNumberLimit, 0, mv2::core::kMaxSoundFiles);
    // The six lists run in parallel and are cleared together; a list left out here would keep old
    // entries and shift against the others on a second read.
    r.PosSound.clear();
    r.PosSoundX.clear();
    r.PosSoundY.clear();
    r.PosSoundZ.clear();
    r.PosSoundMinDist.clear();
    r.PosSoundMaxDist.clear();
    for (int n = 1; n <= r.NumPosWaves; ++n) {
        std::string key = numbered("PosSound%02d", n);
        std::string name = course.text(key);
        r.PosSound.push_back(name.empty() ? name : "Sounds\\" + name);
        // The position keys carry a dash and the distance keys do not: sound 1 reads
        // "PosSound01-X" but "PosSound01MinDist".
        r.PosSoundX.push_back(course.number(key + "-X", "0", kPositionLimit));
        r.PosSoundY.push_back(course.number(key + "-Y", "0", kPositionLimit));
        r.PosSoundZ.push_back(course.number(key + "-Z", "0", kPositionLimit));
        r.PosSoundMinDist.push_back(course.number(key + "MinDist", "0", kPositionLimit));
        r.PosSoundMaxDist.push_back(course.number(key + "MaxDist", "0", kPositionLimit));
    }
}

void readViewsAndSounds(const CourseIniReader& course, _CourseDataStruct& r, _GameStruct* game, int sport) {
    r.CharWave = soundFile(course, "CharWave");
    // The key defaults to on, but the flag can only be set for sport 0; in the other sports the
    // value in the file has no effect.
    r.Motorcycle = course.isOne("Motorcycle", "1") && sport == 0;
    r.ActualHeightScale = course.isOne("ActualHeightScale", "0");
    r.UseCameraLocation = course.isOne("UseCameraLocation", "0");
    r.CameraLocationFocalLength = course.number("CameraLocationFocalLength", "1");
    // Must be read before readPaths, which copies it as the camera model of path 0.
    r.CameraLocationDFF = course.text("CameraLocationDFF");
    readChaseCameras(course, game);
    readSounds(course, r);
    readPositionalSounds(course, r);
    r.WarmupWave = course.text("WarmupWave");
    r.TestBeginWave = course.text("TestBeginWave");
    r.GoFasterWave = course.text("GoFasterWave");
    r.SlowDownWave = course.text("SlowDownWave");
    r.CoolDownWave = course.text("CoolDownWave");
    r.StopNowWave = course.text("StopNowWave");
}

// Path 0 is the main course; paths 1..n the alternative paths.
void readPaths(const CourseIniReader& course, _CourseDataStruct& r) {
    // The lower bound is -1, not 0, so that a course can switch paths off: -1 gives NumPaths 0 and
    // empty lists, 0 gives the main path alone, and 99 gives 100 paths.
    int altPaths = course.count("NumAltPaths", "0", CourseIniReader::kNumberLimit, -1, mv2::core::kMaxAltPaths);
    r.NumPaths = altPaths + 1;
    r.AltPathName.clear();
    r.AltPathSpline.clear();
    r.AltPathCameraLocationDFF.clear();
    r.AltPathLength.clear();
    r.AltPathNumSectors.clear();
    r.AltPathSectors.clear();
    if (altPaths < 0) return;
    r.AltPathName.push_back(course.text("AltPathDefaultName", "default path"));
    // Path 0 is built from values already in the record, so Spline, Length and CameraLocationDFF
    // have to be read first.
    r.AltPathSpline.push_back(r.Spline);
    r.AltPathCameraLocationDFF.push_back(r.CameraLocationDFF);
    r.AltPathLength.push_back(r.Length);
    // The main path gets -1 and an empty sector text, which sets it apart from an alternative path
    // whose missing key gives 0.
    r.AltPathNumSectors.push_back(-1);
    r.AltPathSectors.emplace_back();
    for (int n = 1; n <= altPaths; ++n) {
        r.AltPathName.push_back(course.text(numbered("AltPathName%02d", n)));
        r.AltPathSpline.push_back(course.text(numbered("AltPathSpline%02d", n)));
        // Unlike its neighbours this key has no AltPath prefix: path 2 reads
        // "CameraLocationDFF02".
        r.AltPathCameraLocationDFF.push_back(course.text(numbered("CameraLocationDFF%02d", n)));
        r.AltPathLength.push_back(course.number(numbered("AltPathLength%02d", n), "0.0"));
        r.AltPathNumSectors.push_back(course.integer(numbered("AltPathNumSectors%02d", n), "0"));
        r.AltPathSectors.push_back(course.text(numbered("AltPathSectors%02d", n)));
    }
}

void readReverseOffsets(const CourseIniReader& course, _CourseDataStruct& r) {
    // Each place starts as -1 and 0, so places the course does not fill are recognisable by their
    // negative distance and nothing remains from an earlier course.
    r.ReverseOffset.fill({-1.0f, 0.0f});
    for (int n = 1; n <= static_cast<int>(r.ReverseOffset.size()); ++n) {
        std::string value = course.text(numbered("ReverseOffset%02d", n));
        // The first missing or empty key ends the list; entries numbered after a gap are not read.
        if (value.empty()) break;
        // "miles offset"; a number that does not scan keeps its place's value.
        const char* text = value.c_str();
        char* end = nullptr;
        float miles = std::strtof(text, &end);
        // Text that does not start with a number leaves this place at its defaults, but the loop
        // goes on to the next key.
        if (end == text) continue;
        // Miles become feet, 5280 to the mile: "0.5 12" stores 2640 and 12, and "0.5" alone stores
        // 2640 and keeps the offset 0.
        r.ReverseOffset[n - 1].first = miles * 5280.0f;
        text = end;
        float offset = std::strtof(text, &end);
        if (end != text) r.ReverseOffset[n - 1].second = offset;
    }
}

// The key formats for one kind of traffic spline, so that readTrafficSplines serves main and
// alternative paths alike. Each format takes the spline's number as its one int.
struct TrafficKeys {
    const char* spline;
    const char* collision;
    const char* length;
    const char* sector;
    const char* lanes;
    bool onMainPath;
};

// Finds `wanted` numbered splines among the numbers 00..999, skipping gaps, and
// appends them; returns how many were found.
int readTrafficSplines(const CourseIniReader& course, _CourseDataStruct& r, const TrafficKeys& keys, int wanted) {
    int found = 0;
    // Stops as soon as enough splines are found, or after number 999. With two wanted and only 00
    // and 05 present, it tries 00 to 05 and returns 2.
    for (int number = 0; number < mv2::core::kMaxTrafficSplines && found < wanted; ++number) {
        std::string spline = course.text(numbered(keys.spline, number));
        // Only the spline key decides whether a number is in use; the other keys of a skipped
        // number are not looked at.
        if (spline.empty()) continue;
        // From here on one entry goes into each of the nine lists that clearTrafficSplines
        // empties. A new list needs its push here and its clear there, or the indexes drift apart.
        r.VSpline.push_back(spline);
        r.VSplineCollBSP.push_back(course.text(numbered(keys.collision, number)));
        r.VSplineLength.push_back(course.number(numbered(keys.length, number), "0", kWideLimit));
        r.VSplineSector.push_back(course.integer(numbered(keys.sector, number), "0", kWideLimit));
        r.VSplineLanes.push_back(course.integer(numbered(keys.lanes, number), "1", kWideLimit));
        // This key does not come from TrafficKeys: a main and an alternative spline with the same
        // number read the same density value.
        r.VSplineDensityPercent.push_back(
            course.integer(numbered("VSplineDensityPercent%02d", number), "100", kWideLimit));
        std::string sectorIndex =
            keys.onMainPath ? std::string() : course.text(numbered("AltVSplineSectorIndex%02d", number));
        // Pushed for main splines too, as off with an empty text, so that the lists stay equally
        // long.
        r.VSplineHasSectorIndex.push_back(!sectorIndex.empty());
        r.AltVSplineSectorIndex.push_back(sectorIndex);
        r.VSplineOnMainPath.push_back(keys.onMainPath);
        ++found;
    }
    return found;
}

void clearTrafficSplines(_CourseDataStruct& r) {
    r.VSpline.clear();
    r.VSplineCollBSP.clear();
    r.VSplineLength.clear();
    r.VSplineSector.clear();
    r.VSplineLanes.clear();
    r.VSplineDensityPercent.clear();
    r.AltVSplineSectorIndex.clear();
    r.VSplineHasSectorIndex.clear();
    r.VSplineOnMainPath.clear();
}

void readTraffic(const CourseIniReader& course, _CourseDataStruct& r) {
    // Done before the early return, so a course without traffic does not keep the previous
    // course's splines.
    clearTrafficSplines(r);
    int main = course.count("NumVSplines", "0", kWideLimit, 0, mv2::core::kMaxTrafficSplines);
    int alternative = course.count("AltNumVSplines", "0", kWideLimit, 0, mv2::core::kMaxTrafficSplines);
    // Judged by the counts the course asks for, not by the splines that are then found.
    r.HasVSplines = main + alternative > 0;
    if (!r.HasVSplines) {
        r.NumVSplines = r.AltNumVSplines = 0;
        return;
    }
    // The stored counts are the splines really found. Main splines are read first, so with 3 main
    // and 2 alternative ones the main splines take indexes 0 to 2 and the alternative ones 3 and
    // 4; swapping the two calls would break that.
    r.NumVSplines = readTrafficSplines(
        course, r,
        {"VSpline%02d", "VSplineCollBSP%02d", "VSplineLength%02d", "VSplineSector%02d", "VSplineLanes%02d", true},
        main);
    r.AltNumVSplines = readTrafficSplines(course, r,
                                          {"AltVSpline%02d", "AltVSplineCollBSP%02d", "AltVSplineLength%02d",
                                           "AltVSplineSector%02d", "AltVSplineLanes%02d", false},
                                          alternative);
}

std::string withPropsFolder(std::string mask) {
    size_t at = mask.find("/Models/");
    // Both folder names are 8 characters long. Only the first "/Models/" is replaced, with case
    // mattering, and a mask without it comes back unchanged.
    if (at != std::string::npos) mask.replace(at, 8, "/Props1/");
    return mask;
}

void readTrafficStyles(const mv2::ini::IniFile& file, const CourseIniReader& course, _CourseDataStruct& r) {
    r.AltNumVehicles = course.integer("AltNumVehicles", "0", kWideLimit);
    // None of the readers here sets NumNPCVehicles, so the value already in the record decides.
    // When it is 0, the style number and the vehicle texts and speed keep what they held before.
    if (r.NumNPCVehicles != 0) {
        r.VehicleStyle = course.integer("VehicleStyle", "1");
        CourseIniReader style(file, styleSection("VehicleStyle%04d", r.VehicleStyle));
        r.VehicleObjectMask = withPropsFolder(style.text("VehicleObjectMask"));
        r.VehicleTextures = style.text("VehicleTextures");
        r.VehicleSoundMask = style.text("VehicleSoundMask");
        r.VehicleMaxSpeed = style.number("VehicleMaxSpeed", "35.0");
    }
    int altStyle = course.integer("AltVehicleStyle", "1");
    // The same section family serves the alternative vehicles, but the results go to the Alt
    // fields, and altStyle itself is not kept in the record.
    if (r.AltNumVehicles != 0) {
        CourseIniReader style(file, styleSection("VehicleStyle%04d", altStyle));
        r.AltVehicleObjectMask = style.text("VehicleObjectMask");
        r.AltVehicleTextures = style.text("VehicleTextures");
        r.AltVehicleSoundMask = style.text("VehicleSoundMask");
        r.AltVehicleMaxSpeed = style.number("VehicleMaxSpeed", "35.0");
    }
}

}  // namespace

bool ReadCourseDescription(_CourseDataStruct* record, _GameStruct* game, int sport, int index) {
    if (!record) return false;
    _CourseDataStruct& r = *record;
    mv2::ini::IniFile file = mv2::ini::IniFile::load(mv2::core::workingFile("Courses.txt"));
    const char* catalogue = CourseCatalogueSection(sport);
    // Used in two ways: as the key of the display name in the catalogue section, and as the name
    // of the course's own section.
    std::string identifier = mv2::core::courseKeyName(sport, index);
    if (*catalogue) {
        std::string name = CourseIniReader(file, catalogue).text(identifier);
        // A course without a catalogue name keeps the DisplayName that the record already had.
        if (!name.empty()) r.DisplayName = name.substr(0, kDisplayNameLimit);
    }
    CourseIniReader course(file, identifier);
    bool result = readRequired(course, "BSP", r.BSP);
    // The call stands left of && so that it runs even after an earlier failure; the other way
    // round, the first missing key would keep the later ones from being read and logged.
    result = readRequired(course, "TexturePath", r.TexturePath) && result;
    result = readRequired(course, "HorizonTextures", r.HorizonTextures) && result;
    if (game) game->HorizonYOffset = course.number("HorizonYOffset", "0.0");
    result = readRequired(course, "Spline", r.Spline) && result;
    readCourseBasics(course, r, game);
    readCharacterStyle(file, r);
    readViewsAndSounds(course, r, game, sport);
    readPaths(course, r);
    readReverseOffsets(course, r);
    readTraffic(course, r);
    readTrafficStyles(file, course, r);
    // Converted as a number, unlike the notZero flags, so an empty value or a word counts as off
    // here.
    r.RefractTerrain = course.integer("RefractTerrain", "0", kWideLimit) != 0;
    return result;
}

// Changes the record as well as the game: the two corrections are written back to the record
// before anything is copied.
void CopyCourseDescriptionToGameData(_CourseDataStruct* record, _GameStruct* game) {
    if (!record || !game) return;
    _CourseDataStruct& r = *record;
    // A start exactly at the end of the course is kept; only one beyond it goes back to 0.
    if (r.StartFeet > r.Length) r.StartFeet = 0;
    // Valid choices are 0 to NumPaths - 1, so with two paths an index of 2 falls back to the main
    // path.
    if (r.AltPathIndex >= r.NumPaths) r.AltPathIndex = 0;
    game->Length = r.Length;
    game->StartFeet = r.StartFeet;
    game->RaceDistFeet = r.RaceDistFeet;
    game->Laps = r.Laps;
    game->RaceTime = r.RaceTime;
    game->WarmupTime = r.WarmupTime;
    game->ActualHeightScale = r.ActualHeightScale;
    game->HasWarmupAndRep = r.HasWarmupAndRep;
    if (r.HasWarmupAndRep) {
        game->WarmupLength = r.WarmupLength;
        game->RepLength = r.RepLength;
        // At least one warm-up lap when the count is 0; the record itself keeps the 0.
        game->WarmupLaps = r.WarmupLaps == 0 ? 1 : r.WarmupLaps;
        game->Reps = r.Reps;
    } else {
        // Zeroed explicitly, since the game record may still hold the values of a course that had
        // both splines.
        game->WarmupLength = 0;
        game->RepLength = 0;
        game->WarmupLaps = 0;
        game->Reps = 0;
    }
    game->BillboardsOnLeft = r.BillboardsOnLeft;
    game->RefractTerrain = r.RefractTerrain;
}

namespace mv2::core {

// Only contents are emptied. Counts such as NumPaths and NumVSplines keep their values, so they
// must not be used to index the lists afterwards. A text or list newly added to the record has to
// be added here by hand.
void FreeCourseTextsAndLists(_CourseDataStruct* record) {
    if (!record) return;
    _CourseDataStruct& r = *record;
    for (std::string* text : {&r.BSP,
                              &r.TexturePath,
                              &r.HorizonTextures,
                              &r.Spline,
                              &r.WarmupSpline,
                              &r.RepSpline,
                              &r.DustDFF,
                              &r.CharTexPath,
                              &r.VehicleTexPath,
                              &r.CameraLocationDFF,
                              &r.ImpactWave,
                              &r.ReverseWave,
                              &r.GroundContactWave,
                              &r.CharWave,
                              &r.AmbientWaveSectorIndex,
                              &r.WarmupWave,
                              &r.TestBeginWave,
                              &r.GoFasterWave,
                              &r.SlowDownWave,
                              &r.CoolDownWave,
                              &r.StopNowWave,
                              &r.VehicleObjectMask,
                              &r.VehicleTextures,
                              &r.VehicleSoundMask,
                              &r.AltVehicleObjectMask,
                              &r.AltVehicleTextures,
                              &r.AltVehicleSoundMask})
        text->clear();
    // One loop needs pointers of a single type, which is why the lists are grouped by what they
    // hold rather than by topic.
    for (auto* list :
         {&r.CharDFFName, &r.CharDFF, &r.CharBaseTex, &r.VehicleDFFName, &r.VehicleDFF, &r.VehicleBaseTex, &r.CrashWave,
          &r.AmbientWave, &r.PosSound, &r.AltPathName, &r.AltPathSpline, &r.AltPathCameraLocationDFF, &r.AltPathSectors,
          &r.VSpline, &r.VSplineCollBSP, &r.AltVSplineSectorIndex})
        list->clear();
    for (auto* list : {&r.AltPathNumSectors, &r.VSplineSector, &r.VSplineLanes, &r.VSplineDensityPercent,
                       &r.VSplineHasSectorIndex, &r.VSplineOnMainPath})
        list->clear();
    r.AltPathLength.clear();
    r.VSplineLength.clear();
}

}  // namespace mv2::core

// Completes FreeCourseTextsAndLists with the five lists it spares, so call it once nothing reads
// the positional sounds' numbers any more.
void FreeCourseDescription(_CourseDataStruct* record) {
    if (!record) return;
    mv2::core::FreeCourseTextsAndLists(record);
    for (auto* list : {&record->PosSoundX, &record->PosSoundY, &record->PosSoundZ, &record->PosSoundMinDist,
                       &record->PosSoundMaxDist})
        list->clear();
}
