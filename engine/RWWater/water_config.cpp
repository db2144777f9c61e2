/*
 * Translates between the text settings of a water file and the fields of cWaterConfig, driven by
 * one table, kKeys. ApplyConfigValue finds the row for a key, and apply parses the value by the
 * row's kind and stores it through the row's member pointer. A parser that cannot use a value
 * reports it and returns nothing, so the field keeps what it had and the remaining settings can
 * still be applied. FormatWaterFile walks the same table the other way, so a setting's name and
 * field are stated once for both directions.
 */
#include "engine/RWWater/water_config.h"

#include "engine/RWWater/water_report.h"
#include "engine/RWWater/water_types.h"

#include <array>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <optional>
#include <span>
#include <string>

namespace mv2::water {
namespace {

// Pairs a word with the number stored for it. parseWord searches by word and FormatWaterFile by
// number, so within one list both should stay unique.
struct Word {
    std::string_view word;
    int value;
};
constexpr Word kHeightmapWords[] = {{"fft", kHeightmapFFT}, {"perlin", kHeightmapPerlin}};
constexpr Word kNormalmapWords[] = {{"fft", kNormalmapFFT}, {"fdraw", kNormalmapFDRaw}, {"fdtex", kNormalmapFDTex}};
constexpr Word kGeometryWords[] = {{"simple", kGridSimple}, {"radial", kGridRadial}, {"geomipmap", kGridGeomipmap}};
// Used by two keys: "engine type", which writes the record, and "working environment", which does
// not.
constexpr Word kEngineWords[] = {{"ffp", kEngineFFP}, {"sm1", kEngineSM1}, {"sm2", kEngineSM2}, {"sm3", kEngineSM3}};

// Which type-in-use field of the water object a selector writes besides the record.
enum class InUse { None, Heightmap, Normalmap, Geometry };

// One row of the table. The kind decides which member pointer is used: integer for Selector and
// Integer, flag for Flag, real for Real, and none for WorkingEnvironment. The others stay null and
// must not be followed, so kind and pointer have to agree.
struct Key {
    std::string_view name;
    enum class Kind { Selector, Integer, Flag, Real, WorkingEnvironment } kind;
    // Pointers to members and not to variables, so the constant table can serve whichever record
    // the caller passes in.
    int cWaterConfig::*integer = nullptr;
    bool cWaterConfig::*flag = nullptr;
    float cWaterConfig::*real = nullptr;
    std::span<const Word> words{};
    InUse inUse = InUse::None;
    // Only the upper end is limited; negative numbers pass.
    int most = INT_MAX;  // integers above it are refused
};

// The four helpers below and the last row of the table fill Key by position, so a field added or
// moved inside Key means changing them as well. The span refers to one of the constant word lists
// above, which live as long as the program.
constexpr Key selector(std::string_view name, int cWaterConfig::*field, std::span<const Word> words, InUse inUse) {
    return {name, Key::Kind::Selector, field, nullptr, nullptr, words, inUse};
}
// Without a limit of its own a key gets INT_MAX, which no parsed int can exceed, so the check in
// apply then refuses nothing.
constexpr Key integer(std::string_view name, int cWaterConfig::*field, int most = INT_MAX) {
    return {name, Key::Kind::Integer, field, nullptr, nullptr, {}, InUse::None, most};
}
constexpr Key flag(std::string_view name, bool cWaterConfig::*field) { return {name, Key::Kind::Flag, nullptr, field}; }
constexpr Key real(std::string_view name, float cWaterConfig::*field) {
    return {name, Key::Kind::Real, nullptr, nullptr, field};
}

using C = cWaterConfig;
// The 88 keys of the record in record order, then "working environment"; the first
// match decides.
constexpr std::array kKeys = {
    selector("heightmap type", &C::heightmapType, kHeightmapWords, InUse::Heightmap),
    selector("normalmap type", &C::normalmapType, kNormalmapWords, InUse::Normalmap),
    selector("geometry type", &C::geometryType, kGeometryWords, InUse::Geometry),
    selector("engine type", &C::engineType, kEngineWords, InUse::None),
    flag("integer heightmap texture format", &C::integerHeightmapTextureFormat),
    integer("heightmap resolution", &C::heightmapResolution, kMaxHeightmapResolution),
    integer("heightmap grid size", &C::heightmapGridSize),
    real("heightmap update coef", &C::heightmapUpdateCoef),
    integer("perlin octave count", &C::perlinOctaveCount),
    flag("perlin squared height", &C::perlinSquaredHeight),
    real("perlin heightmap persistence", &C::perlinPersistence),
    real("wind .x", &C::windX),
    real("wind .z", &C::windZ),
    real("fft heightmap amplitude", &C::fftAmplitude),
    real("fft heightmap normalization factor", &C::fftNormalizationFactor),
    real("fft heightmap smoothnes", &C::fftSmoothness),
    integer("fd normalmap generation method", &C::fdGenerationMethod),
    real("fd normalmap amplitude", &C::fdAmplitude),
    flag("extrude geometry", &C::extrudeGeometry),
    real("geometry extrusion strength", &C::extrusionStrength),
    real("geometry uv scale on extrusion .x", &C::extrusionUVScaleX),
    real("geometry uv scale on extrusion .y", &C::extrusionUVScaleY),
    real("geometry default uv scale .x", &C::defaultUVScaleX),
    real("geometry default uv scale .y", &C::defaultUVScaleY),
    real("geometry origin .x", &C::originX),
    real("geometry origin .y", &C::originY),
    real("geometry origin .z", &C::originZ),
    real("radial grid max grid radius", &C::radialMaxRadius),
    integer("radial grid resolution", &C::radialResolution, kMaxRadialResolution),
    real("radial grid first radius", &C::radialFirstRadius),
    real("radial grid radius offset scale", &C::radialRadiusOffsetScale),
    real("radial grid first level offset", &C::radialFirstLevelOffset),
    real("radial grid height fallof distance", &C::radialHeightFalloff),
    real("simple grid size .x", &C::simpleSizeX),
    real("simple grid size .z", &C::simpleSizeZ),
    integer("simple grid tesselation .x", &C::simpleTessellationX, kMaxGridTessellation),
    integer("simple grid tesselation .z", &C::simpleTessellationZ, kMaxGridTessellation),
    real("geomipmap grid size .x", &C::geomipmapSizeX),
    real("geomipmap grid size .z", &C::geomipmapSizeZ),
    integer("geomipmap grid x axes patch count", &C::geomipmapPatchesX, kMaxGeomipmapPatches),
    integer("geomipmap grid z axes patch count", &C::geomipmapPatchesZ, kMaxGeomipmapPatches),
    real("geomipmap grid last level fallof distance", &C::geomipmapLastLevelFalloff),
    real("geomipmap grid height fallof distance", &C::geomipmapHeightFalloff),
    integer("geomipmap grid level 0 tesselation", &C::geomipmapLevel0Tessellation, kMaxGridTessellation),
    flag("enable reflection", &C::enableReflection),
    integer("reflection resolution", &C::reflectionResolution, kMaxTargetResolution),
    real("reflection plane height", &C::reflectionPlaneHeight),
    real("reflection clip plane height", &C::reflectionClipPlaneHeight),
    flag("enable refraction", &C::enableRefraction),
    integer("refraction resolution", &C::refractionResolution, kMaxTargetResolution),
    real("refraction clip plane height", &C::refractionClipPlaneHeight),
    flag("enable depth effects", &C::enableDepthEffects),
    integer("depth texture resolution", &C::depthTextureResolution, kMaxTargetResolution),
    real("depth plane heigh", &C::depthPlaneHeight),
    real("depth clip plane height", &C::depthClipPlaneHeight),
    real("depth limit", &C::depthLimit),
    real("shore transparency", &C::shoreTransparency),
    real("shore foam scale", &C::shoreFoamScale),
    real("engine reflection strength", &C::engineReflectionStrength),
    real("engine full reflection distance", &C::engineFullReflectionDistance),
    real("engine global transparency", &C::engineGlobalTransparency),
    real("engine reflection diffuse color .r", &C::reflectionDiffuseR),
    real("engine reflection diffuse color .g", &C::reflectionDiffuseG),
    real("engine reflection diffuse color .b", &C::reflectionDiffuseB),
    real("engine refraction diffuse color .r", &C::refractionDiffuseR),
    real("engine refraction diffuse color .g", &C::refractionDiffuseG),
    real("engine refraction diffuse color .b", &C::refractionDiffuseB),
    flag("enable foam rendering", &C::enableFoam),
    real("foam start height", &C::foamStartHeight),
    real("foam scale", &C::foamScale),
    real("foam tiling", &C::foamTiling),
    real("foam distortion", &C::foamDistortion),
    real("foam translation", &C::foamTranslation),
    real("max foam distance", &C::maxFoamDistance),
    flag("enable sunlight reflection", &C::enableSunlight),
    real("sunlight color .r", &C::sunlightR),
    real("sunlight color .g", &C::sunlightG),
    real("sunlight color .b", &C::sunlightB),
    real("sunlight area", &C::sunlightArea),
    real("sunlight power", &C::sunlightPower),
    real("sunlight position .x", &C::sunlightX),
    real("sunlight position .y", &C::sunlightY),
    real("sunlight position .z", &C::sunlightZ),
    flag("enable GPU vertex extrusion", &C::enableGpuExtrusion),
    real("GPU vertex height fallof distance", &C::gpuHeightFalloff),
    real("GPU vertex extrusion strength", &C::gpuExtrusionStrength),
    real("GPU vertex UV scale on extrusion .x", &C::gpuUVScaleX),
    real("GPU vertex UV scale on extrusion .y", &C::gpuUVScaleY),
    Key{"working environment", Key::Kind::WorkingEnvironment, nullptr, nullptr, nullptr, kEngineWords},
};
// Stops the build when a row is added or lost without the count being changed. It does not notice
// a name used twice or a row that points to the wrong field.
static_assert(kKeys.size() == 89);

// Compares whole texts byte by byte, so blanks count: "fft " with a blank at the end is not "fft".
bool sameWithoutCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The cast matters because the character functions of the C library are undefined for negative
// values, which a plain char above 0x7f may have.
bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The text as it goes into a log line: control characters shown as '?'.
std::string printable(std::string_view text) {
    std::string out(text);
    // Replacing the characters keeps a line break inside a value from splitting the notice into
    // two lines.
    for (char& c : out)
        if (std::iscntrl(static_cast<unsigned char>(c))) c = '?';
    return out;
}

// "[key]=value", as the file held the setting. Built by appending: GCC 12 warns falsely
// about the copies of a chain of string sums in optimised builds.
std::string settingText(std::string_view key, std::string_view value) {
    // FormatWaterFile builds its lines with this too, so a change made for the notices also
    // changes the files written.
    std::string text = "[";
    text.append(key).append("]=").append(value);
    return text;
}

// Only reports. The setting keeps its value because the caller stores nothing afterwards. The key
// appears in the table's spelling, for example "[heightmap resolution]=abc: not a whole number;
// the setting keeps its value".
void refuse(const Key& key, std::string_view value, std::string_view why) {
    std::string text = settingText(key.name, printable(value));
    text.append(": ").append(why).append("; the setting keeps its value");
    WaterNotice(text);
}

// Text after a number does not make the value invalid: "12 px" is used as 12 with a notice about "
// px". Blanks alone after the number pass without a notice.
void noteTrailing(const Key& key, std::string_view value, std::string_view rest) {
    std::size_t blanks = 0;
    while (blanks < rest.size() && isBlank(rest[blanks])) ++blanks;
    if (blanks == rest.size()) return;
    std::string text = settingText(key.name, printable(value));
    text.append(": \"").append(printable(rest)).append("\" after the number is ignored");
    WaterNotice(text);
}

// A decimal integer after leading blanks and a sign, up to the first non-digit.
std::optional<int> parseInteger(const Key& key, std::string_view value) {
    std::size_t at = 0;
    while (at < value.size() && isBlank(value[at])) ++at;
    bool negative = false;
    // Takes one sign at most. In "+-5" the second sign is not a digit, so no digits are found and
    // the value is refused below.
    if (at < value.size() && (value[at] == '+' || value[at] == '-')) negative = value[at++] == '-';
    const std::size_t digits = at;
    long long number = 0;
    for (; at < value.size() && std::isdigit(static_cast<unsigned char>(value[at])); ++at) {
        number = number * 10 + (value[at] - '0');
        // Tested after each digit, so the sum cannot overflow long long however many digits
        // follow. The limit is one above INT_MAX, 2147483648, because with a minus sign that is
        // the smallest int and must get through.
        if (number > static_cast<long long>(INT_MAX) + 1) {
            refuse(key, value, "the number does not fit a whole number of 32 bits");
            return std::nullopt;
        }
    }
    // Catches an empty value, blanks only, a sign alone and text that begins with a letter.
    if (at == digits) {
        refuse(key, value, "not a whole number");
        return std::nullopt;
    }
    if (negative) number = -number;
    // Here the sign is known: 2147483648 passed the loop and is refused, while -2147483648 fits.
    if (number > INT_MAX) {
        refuse(key, value, "the number does not fit a whole number of 32 bits");
        return std::nullopt;
    }
    // A fraction counts as trailing text, so "1.5" gives 1 and a notice about ".5".
    noteTrailing(key, value, value.substr(at));
    return static_cast<int>(number);
}

// A decimal real after leading blanks; it must be finite.
std::optional<float> parseReal(const Key& key, std::string_view value) {
    std::size_t at = 0;
    while (at < value.size() && isBlank(value[at])) ++at;
    // std::from_chars accepts a minus sign but no plus, so a leading plus is stepped over. It is
    // left in place before a minus, since "+-3" would otherwise be read as -3; with the plus still
    // there the parse fails and the value is refused.
    if (at < value.size() && value[at] == '+' && (at + 1 >= value.size() || value[at + 1] != '-')) ++at;
    float number = 0;
    const char* first = value.data() + at;
    const char* last = value.data() + value.size();
    // Plain and exponent forms are both read, so "0.5" and "5e-1" are the same. The decimal sign
    // is a point whatever the locale: "0,5" is read as 0, with a notice about ",5".
    const auto [end, error] = std::from_chars(first, last, number, std::chars_format::general);
    // Reported apart from text that is no number: "1e50" is well formed but too large for a float.
    if (error == std::errc::result_out_of_range) {
        refuse(key, value, "the number is beyond the range of a real");
        return std::nullopt;
    }
    if (error != std::errc() || end == first) {
        refuse(key, value, "not a number");
        return std::nullopt;
    }
    // std::from_chars also reads "inf" and "nan" without an error, so those have to be turned away
    // here to keep them out of the record.
    if (!std::isfinite(number)) {
        refuse(key, value, "not a finite number");
        return std::nullopt;
    }
    noteTrailing(key, value, std::string_view(end, static_cast<std::size_t>(last - end)));
    return number;
}

// The value must be exactly one of the row's words apart from case. Blanks are not skipped here as
// they are for numbers. The notice lists the words allowed, for example "not one of fft, perlin".
std::optional<int> parseWord(const Key& key, std::string_view value) {
    for (const Word& word : key.words)
        if (sameWithoutCase(value, word.word)) return word.value;
    std::string words = "not one of ";
    for (std::size_t i = 0; i < key.words.size(); ++i) words.append(i ? ", " : "").append(key.words[i].word);
    refuse(key, value, words);
    return std::nullopt;
}

// Every store depends on the parser having returned a value, so a refused setting changes neither
// the record nor the fields beside it. The fields of targets refer to the caller's variables,
// which is why writing through a const reference reaches them.
void apply(const Key& key, std::string_view value, const ConfigTargets& targets) {
    switch (key.kind) {
        case Key::Kind::Selector:
            if (const auto type = parseWord(key, value)) {
                targets.config.*key.integer = *type;
                // At most one of these applies. "engine type" is marked None and writes the record
                // alone.
                if (key.inUse == InUse::Heightmap) targets.heightmapTypeInUse = *type;
                if (key.inUse == InUse::Normalmap) targets.normalmapTypeInUse = *type;
                if (key.inUse == InUse::Geometry) targets.geometryTypeInUse = *type;
            }
            return;
        case Key::Kind::WorkingEnvironment:
            if (const auto type = parseWord(key, value)) targets.workingEnvironment = *type;
            return;
        case Key::Kind::Integer:
            if (const auto number = parseInteger(key, value)) {
                // A number equal to the limit is accepted. A larger one is refused and not lowered
                // to the limit, so the former value stays.
                if (*number > key.most)
                    refuse(key, value, std::string("more than ").append(std::to_string(key.most)));
                else
                    targets.config.*key.integer = *number;
            }
            return;
        case Key::Kind::Flag:
            // Flags are read as whole numbers: 0 is off and anything else, such as 2 or -1, is on.
            // Words like "true" are refused, and "0.9" is read as 0 and so means off.
            if (const auto number = parseInteger(key, value)) targets.config.*key.flag = *number != 0;
            return;
        case Key::Kind::Real:
            if (const auto number = parseReal(key, value)) targets.config.*key.real = *number;
            return;
    }
}

}  // namespace

// Searches the table from the top, ignoring case, and hands over the first row that matches. An
// unknown key costs only a notice, so a file with keys this table lacks can still be used for the
// rest.
void ApplyConfigValue(std::string_view key, std::string_view value, const ConfigTargets& targets) {
    for (const Key& k : kKeys)
        if (sameWithoutCase(key, k.name)) return apply(k, value, targets);
    std::string text = "unknown key [";
    text.append(printable(key)).append("] is ignored");
    WaterNotice(text);
}

// Writes the record in table order, one setting to a line, in the form ApplyConfigValue's keys and
// values take. Integers are written without regard to the row's limit, so a record filled by other
// means can hold a number that would be refused on reading.
std::string FormatWaterFile(const cWaterConfig& config) {
    std::string text;
    char number[32];
    for (const Key& k : kKeys) {
        std::string value;
        switch (k.kind) {
            case Key::Kind::Selector:
                for (const Word& word : k.words)
                    if (word.value == config.*k.integer) value = word.word;
                // This continue belongs to the loop over the keys, so it also skips the append
                // below the switch. Any selector number without a word is left out in the same
                // way.
                if (value.empty()) continue;  // 0: the key stays out, and reads as 0
                break;
            // Its value is kept outside cWaterConfig, so there is nothing here to write.
            case Key::Kind::WorkingEnvironment: continue;
            case Key::Kind::Integer: value = std::to_string(config.*k.integer); break;
            case Key::Kind::Flag: value.assign(1, config.*k.flag ? '1' : '0'); break;
            case Key::Kind::Real:
                // Nine significant digits are enough to tell any two floats apart: 0.1f is written
                // as 0.100000001 and not rounded to 0.1. The longest results, such as
                // -1.17549435e-38, take 15 characters and fit the buffer easily.
                std::snprintf(number, sizeof number, "%.9g", static_cast<double>(config.*k.real));
                value = number;
                break;
        }
        text.append(settingText(k.name, value)).append("\n");
    }
    return text;
}

}  // namespace mv2::water
