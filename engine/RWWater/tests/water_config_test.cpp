/*
 * Checks how water file text becomes the settings of a cWater. The first test runs the line
 * scanner alone, to fix where a key and its value begin and end. The WaterConfig tests work on a
 * whole water, mostly by writing text to a temporary file and loading it with ReadConfig, then
 * looking at the fields and at the messages caught in reports. The last test formats a record,
 * reads it back and formats it again.
 */
#include "engine/RWWater/tests/water_test_support.h"
#include "engine/RWWater/water.h"
#include "engine/RWWater/water_file.h"
#include "testing/temp_data_root.h"

#include <functional>
#include <utility>

namespace {
using mv2::water::testing::ReportCapture;

// What the line scanner hands on, as key=value pairs.
std::vector<std::pair<std::string, std::string>> settingsOf(std::string_view text) {
    // The callback gets views, so each pair is copied into strings; file order and repeats are
    // kept.
    std::vector<std::pair<std::string, std::string>> found;
    mv2::water::ForEachSetting(text, [&](std::string_view key, std::string_view value) {
        found.emplace_back(std::string(key), std::string(value));
    });
    return found;
}

using Settings = std::vector<std::pair<std::string, std::string>>;

// An empty list means that the line sets nothing. The NUL case passes its length, 17, because a
// string made from the bare literal would end at the NUL: 5 characters of [a]=1, the NUL, 5 of
// [b]=2, the newline and 5 of [c]=3.
TEST(WaterFileLines, KeysAndValuesAreTakenByTheBracketsAndTheEqualsSign) {
    // The long case uses 250 of these characters. With two brackets and the equals sign they fill
    // 253 places of a 256-character line, leaving room for 123; the 4 opens the next line, where
    // text before the bracket is ignored and b still reads 2.
    const std::string longKey(300, 'k');
    struct Case {
        const char* name;
        std::string text;
        Settings expected;
    } cases[] = {
        {"plain", "[engine type]=sm2\n", {{"engine type", "sm2"}}},
        {"text after the bracket", "[a]b=1", {{"a", "1"}}},
        {"empty key", "[]=1\n", {}},
        {"no equals sign", "[key]\n", {}},
        {"nothing after the bracket", "=[key]", {}},
        {"the value is not trimmed", "[k]= fft \n", {{"k", " fft "}}},
        {"carriage returns of line ends go", "[a]=1\r\n[b]=2\r\n", {{"a", "1"}, {"b", "2"}}},
        {"the latest bracket counts", "[[x]=1", {{"x", "1"}}},
        {"the scan stops once all three were seen", "[x]=1[y]=2", {{"x", "1[y]=2"}}},
        {"a NUL ends the line", std::string("[a]=1\0[b]=2\n[c]=3", 17), {{"a", "1"}, {"c", "3"}}},
        {"comments and blank lines", "; water\n\n  \n[a]=1", {{"a", "1"}}},
        // 256 characters make a line; the rest of a longer one is read as the next line.
        {"a long line is split",
         "[" + longKey.substr(0, 250) + "]=1234" + "[b]=2\n",
         {{longKey.substr(0, 250), "123"}, {"b", "2"}}},  // "4[b]=2" is the next line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(settingsOf(c.text), c.expected);
    }
}

class WaterConfig : public mv2::testing::DataRootTest {
protected:
    // Members are initialised in the order they are declared, so this must stay above the
    // reference bound to it.
    std::unique_ptr<cWater> object = std::make_unique<cWater>();
    cWater& water = *object;
    ReportCapture reports;

    // Reads a water file of that text into `into`; true when it opened.
    bool read(const std::string& text, cWater* into = nullptr) {
        // Each call overwrites the same file; the local keeps the wide string alive while
        // ReadConfig uses its pointer.
        const auto path = tempRoot.writeFile("Courses/water.txt", text).wstring();
        return (into ? *into : water).ReadConfig(path.c_str()) == 1;
    }
};

// A reported value is not always a refused one: 7x gives 7 and a message, many gives 0 and a
// message. Numbers may follow blanks, but a selector is compared with its blanks, so
// heightmapTypeInUse stays -1 for " fft". Selector words belong to their key: sm3 is no geometry
// type, and ffp under working environment leaves engineType at 0.
TEST_F(WaterConfig, ValuesConvertAsTheirKeysSay) {
    struct Case {
        const char* name;
        std::string line;
        std::function<bool(const cWater&)> holds;
        bool reported;  // a line says what was wrong with the value
    } cases[] = {
        {"selector", "[engine type]=sm2", [](const cWater& w) { return w.config.engineType == 402; }, false},
        {"selector without case", "[Heightmap Type]=FFT",
         [](const cWater& w) { return w.config.heightmapType == 100 && w.heightmapTypeInUse == 100; }, false},
        {"selector with a blank", "[heightmap type]= fft",
         [](const cWater& w) { return w.config.heightmapType == 0 && w.heightmapTypeInUse == -1; }, true},
        {"selector of another key's word", "[geometry type]=sm3",
         [](const cWater& w) { return w.config.geometryType == 0; }, true},
        {"normal map selector", "[normalmap type]=fdtex",
         [](const cWater& w) { return w.config.normalmapType == 203 && w.normalmapTypeInUse == 203; }, false},
        {"working environment", "[working environment]=ffp",
         [](const cWater& w) { return w.workingEnvironment == 404 && w.config.engineType == 0; }, false},
        {"integer after blanks and a sign", "[perlin octave count]=  -12",
         [](const cWater& w) { return w.config.perlinOctaveCount == -12; }, false},
        {"integer up to the first non-digit", "[perlin octave count]=7x",
         [](const cWater& w) { return w.config.perlinOctaveCount == 7; }, true},
        {"not an integer", "[perlin octave count]=many",
         [](const cWater& w) { return w.config.perlinOctaveCount == 0; }, true},
        {"an integer beyond 32 bits", "[perlin octave count]=99999999999",
         [](const cWater& w) { return w.config.perlinOctaveCount == 0; }, true},
        {"a resolution beyond its bound", "[heightmap resolution]=5000",
         [](const cWater& w) { return w.config.heightmapResolution == 0; }, true},
        {"a resolution at its bound", "[heightmap resolution]=1024",
         [](const cWater& w) { return w.config.heightmapResolution == 1024; }, false},
        {"a target beyond its bound", "[reflection resolution]=100000",
         [](const cWater& w) { return w.config.reflectionResolution == 0; }, true},
        {"a tessellation beyond 16-bit indices", "[simple grid tesselation .x]=256",
         [](const cWater& w) { return w.config.simpleTessellationX == 0; }, true},
        {"flag", "[enable reflection]=2", [](const cWater& w) { return w.config.enableReflection; }, false},
        {"flag that is not a number", "[enable reflection]=true",
         [](const cWater& w) { return !w.config.enableReflection; }, true},
        {"real", "[wind .x]= 1.5e1", [](const cWater& w) { return w.config.windX == 15.0f; }, false},
        {"real with a plus", "[wind .z]=+0.25", [](const cWater& w) { return w.config.windZ == 0.25f; }, false},
        {"real that is not finite", "[wind .x]=inf", [](const cWater& w) { return w.config.windX == 0; }, true},
        {"real that is not a number", "[wind .x]=nan", [](const cWater& w) { return w.config.windX == 0; }, true},
        {"real beyond a float", "[wind .x]=1e50", [](const cWater& w) { return w.config.windX == 0; }, true},
        {"a key of none of the 89", "[wind .y]=3", [](const cWater& w) { return w.config == cWaterConfig{}; }, true},
        {"a misspelt key of the file", "[fft heightmap smoothnes]=2",
         [](const cWater& w) { return w.config.fftSmoothness == 2; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new water for each case keeps an earlier value from passing as this one's result and
        // gives refused values a known default.
        cWater fresh;
        reports.lines.clear();
        ASSERT_TRUE(read(c.line + "\n", &fresh));
        EXPECT_TRUE(c.holds(fresh)) << c.line;
        // A bad value that passes silently fails here, and so does a message about a good one.
        EXPECT_EQ(!reports.lines.empty(), c.reported) << reports.all();
    }
}

// The first pair holds two good values, so 256 replaces 128. In the other pairs the second value
// is bad: it is reported with its key, and the sm1 and 64 read before it stand.
TEST_F(WaterConfig, TheLastOfRepeatedKeysWinsButABadValueChangesNothing) {
    ASSERT_TRUE(
        read("[reflection resolution]=128\n[reflection resolution]=256\n[engine type]=sm1\n"
             "[engine type]=sm4\n[heightmap resolution]=64\n[heightmap resolution]=lots\n"));
    EXPECT_EQ(water.config.reflectionResolution, 256);
    EXPECT_EQ(water.config.engineType, 401) << "an unknown word keeps the earlier one";
    EXPECT_EQ(water.config.heightmapResolution, 64);
    EXPECT_TRUE(reports.contains("[engine type]=sm4")) << reports.all();
    EXPECT_TRUE(reports.contains("[heightmap resolution]=lots")) << reports.all();
}

// One water reads two files in turn. The second names only the depth limit, so any engineType but
// 0 would be left over from the first. A missing file returns 0 and leaves the 20 in place.
TEST_F(WaterConfig, EachFileStartsFromAZeroedRecordAndAMissingOneLeavesItAlone) {
    ASSERT_TRUE(read("[engine type]=sm3\n[depth limit]=50\n"));
    ASSERT_TRUE(read("[depth limit]=20\n"));
    EXPECT_EQ(water.config.engineType, 0) << "an absent key reads 0";
    EXPECT_EQ(water.config.depthLimit, 20.0f);
    const std::wstring missing = (tempRoot.path() / "none.txt").wstring();
    EXPECT_EQ(water.ReadConfig(missing.c_str()), 0);
    EXPECT_EQ(water.config.depthLimit, 20.0f);
    EXPECT_EQ(water.ReadConfig(nullptr), 0);
}

TEST_F(WaterConfig, AFileIsReadOnlyUpToItsBound) {
    std::string text = "[depth limit]=5\n";
    // The first setting takes 16 bytes, so this padding starts the second one 16 bytes past the
    // bound, whatever the bound is.
    text += std::string(mv2::water::kMaxWaterFileBytes, '\n');
    text += "[depth limit]=9\n";
    ASSERT_TRUE(read(text));
    EXPECT_EQ(water.config.depthLimit, 5.0f);
    EXPECT_TRUE(reports.contains("the rest is not read")) << reports.all();
}

TEST_F(WaterConfig, SettingsByWideKeyAndValue) {
    water.SetConfigValue(L"Enable Depth Effects", L"1");
    water.SetConfigValue(L"sunlight area", L"0.5");
    // A null key or value is ignored. Nothing else sets the engine type, so the final check for 0
    // covers both the null value and the unmatched word.
    water.SetConfigValue(nullptr, L"1");
    water.SetConfigValue(L"engine type", nullptr);
    water.SetConfigValue(L"engine type", L"sm\u0663");  // a character beyond 8 bits matches no word
    EXPECT_TRUE(water.config.enableDepthEffects);
    EXPECT_EQ(water.config.sunlightArea, 0.5f);
    EXPECT_EQ(water.config.engineType, 0);
}

}  // namespace

namespace {

TEST_F(WaterConfig, EveryKeyReachesAFieldOfItsOwn) {
    // Every key of the record with a value of its own: written out again from the record
    // read back, the file must come out the same, which it cannot when two keys share a
    // field or a key reaches the wrong one.
    cWaterConfig selectors;
    selectors.heightmapType = 101, selectors.normalmapType = 202, selectors.geometryType = 302;
    selectors.engineType = 403;
    std::string text;
    int n = 0;
    const std::string original = mv2::water::FormatWaterFile(selectors);
    for (std::string_view rest = original; !rest.empty();) {
        const auto end = rest.find('\n');
        std::string line(rest.substr(0, end));
        // Each line, the last included, must end in a newline for this step to move on and the
        // loop to end.
        rest.remove_prefix(end + 1);
        const auto equals = line.find('=');
        const std::string value = line.substr(equals + 1);
        if (value == "0") {
            ++n;
            // Flags alternate; integers and reals take their place in the file.
            const bool flag = line.find("[enable") == 0 || line.find("[extrude") == 0 || line.find("[integer") == 0 ||
                              line.find("[perlin squared") == 0;
            // A flag holds only 0 or 1, so the seventh number becomes 1 if it is a flag and 7
            // otherwise. The numbers stop at 84, low enough that no setting refuses its own.
            line = line.substr(0, equals + 1) + (flag ? std::to_string(n % 2) : std::to_string(n));
        }
        text += line + "\n";
    }
    ASSERT_EQ(n, 84) << "the four selectors are words, the other 84 values numbers";
    ASSERT_TRUE(read(text));
    // The texts are compared, so a real read from 17 must be written as 17 again, without
    // decimals.
    EXPECT_EQ(mv2::water::FormatWaterFile(water.config), text);
    EXPECT_TRUE(reports.lines.empty()) << reports.all();
}

}  // namespace
