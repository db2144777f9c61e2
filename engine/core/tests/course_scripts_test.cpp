/*
 * Checks the Lua scripts of a course: how they load, what they may call and how the engine takes
 * their answers. A script is compiled and run once, then its functions are called by name, while
 * the native functions it calls store their results in scripts.values. Trigger and pedestrian
 * scripts each have a machine of their own and do not see each other's natives. Errors go to the
 * debug log and the caller gets a default, so a broken script cannot stop the ride. The later
 * tests cover the limits on time, memory, libraries and file paths.
 */
#include "engine/core/tests/course_scripts_fixture.h"

#include <chrono>

namespace mv2::core::testing {
namespace {

namespace fs = std::filesystem;

// Reads in binary mode, because compiled chunks are compared byte for byte. A missing file gives
// an empty text.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(ScriptsTest, NativesStoreWhatTheScriptSendsAndNothingWhenTheArgumentsAreWrong) {
    const struct Case {
        const char* name;
        int kind;
        const char* call;
        const char* logged;  // the script error in the debug log, or null for none
        bool pending, finished, hold;
        int index;
        const char* goal;
    } cases[] = {
        {"a float index is taken as an integer", kTriggerScript, R"(SetActiveTrigger(2.7, "To the bridge"))", nullptr,
         true, false, false, 2, "To the bridge"},
        {"an integer index", kTriggerScript, R"(SetActiveTrigger(5, "Next"))", nullptr, true, false, false, 5, "Next"},
        {"one argument too few", kTriggerScript, "SetActiveTrigger(1)",
         "OnTrigger(): Triggers.gm:1: expecting 2 param(s)", false, false, false, 0, ""},
        {"a text where the index goes", kTriggerScript, R"(SetActiveTrigger("2", "Next"))", nullptr, false, false,
         false, 0, ""},
        {"a number where the text goes", kTriggerScript, "SetActiveTrigger(2, 3)", nullptr, false, false, false, 0, ""},
        {"an index no int can hold", kTriggerScript, R"(SetActiveTrigger(1e12, "Far"))", nullptr, false, false, false,
         0, ""},
        {"goals finished", kTriggerScript, R"(AllGoalsFinished("Well ridden"))", nullptr, false, true, false, 0,
         "Well ridden"},
        {"goals finished without a text", kTriggerScript, "AllGoalsFinished()",
         "OnTrigger(): Triggers.gm:1: expecting 1 param(s)", false, false, false, 0, ""},
        {"goals finished with a number", kTriggerScript, "AllGoalsFinished(7)", nullptr, false, false, false, 0, ""},
        {"a pedestrian hit", kPedestrianScript, "Bike_Ped_Collision(0, 1, 4)", nullptr, false, false, true, 4, ""},
        {"a pedestrian hit in floats", kPedestrianScript, "Bike_Ped_Collision(0.5, 1.5, 3.9)", nullptr, false, false,
         true, 3, ""},
        {"two numbers", kPedestrianScript, "Bike_Ped_Collision(0, 1)",
         "OnPedCollision(): Peds.gm:1: expecting 3 param(s)", false, false, false, 0, ""},
        {"a text among the numbers", kPedestrianScript, R"(Bike_Ped_Collision(0, "one", 4))", nullptr, false, false,
         false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is closed before its file is removed; otherwise later lines would go to the
        // deleted file and logText() would find nothing.
        CloseDebugLog();
        fs::remove(tempRoot.path() / "debug.txt");
        if (c.kind == kTriggerScript) {
            loadTriggers(std::string("function OnTrigger(i) ") + c.call + " end");
            scripts.OnTrigger(0);
        } else {
            loadPedestrians(std::string("function OnPedCollision(b, p, z) ") + c.call + " end");
            scripts.OnPedCollision(0, 1, 0);
        }
        EXPECT_EQ(scripts.values.pendingTrigger, c.pending);
        EXPECT_EQ(scripts.values.allGoalsFinished, c.finished);
        EXPECT_EQ(scripts.values.obstacleHold, c.hold);
        // The index column stands for the obstacle when a hold is expected, and for the pending
        // trigger otherwise.
        EXPECT_EQ(c.hold ? scripts.values.obstacleIndex : scripts.values.pendingTriggerIndex, c.index);
        EXPECT_EQ(goalText(), c.goal);
        if (c.logged)
            EXPECT_NE(logText().find(c.logged), std::string::npos) << logText();
        else
            EXPECT_EQ(logText(), "") << "a wrong type fails without a message";
        // One CourseScripts object serves all the cases, so its values are reset to keep a text or
        // hold from passing into the next one.
        scripts.values = CourseScriptValues{};
    }
}

// The flags are set by hand first, to show that loading a trigger script clears what an earlier
// course left. The text of 250 characters is cut to the 100 that fit.
TEST_F(ScriptsTest, LoadingClearsTheGoalFlagsAndAGoalTextIsCutToItsBuffer) {
    scripts.values.allGoalsFinished = scripts.values.pendingTrigger = true;
    scripts.values.pendingTriggerIndex = 3;
    loadTriggers("function GetCurrGoalText() return string.rep('x', 250) end");
    EXPECT_FALSE(scripts.values.allGoalsFinished || scripts.values.pendingTrigger);
    EXPECT_EQ(scripts.values.pendingTriggerIndex, 0);
    scripts.GetCurrGoalText();
    EXPECT_EQ(goalText(), std::string(100, 'x'));
}

// Each function shows one way an answer can be unusable: missing, failing, or of the wrong type.
// The caller then gets 0 or an empty text. Lua would convert between "2" and 2 by itself, but the
// engine does not accept one for the other.
TEST_F(ScriptsTest, ScriptFunctionsGiveTheirDefaultsWhenMissingFailingOrOfAnotherKind) {
    loadTriggers(R"(
        function ResetTriggers() return 3.9 end             -- a fraction is cut toward zero
        function GetCurrentTrigger() return "2" end         -- a text is no number
        function GetGoalTextDisplayTimeout() return 4 end   -- an integer is a float too
        function GetTriggerFileName(i) return "Gate" .. i .. ".dff" end
        function GetTriggerSoundFileName(i) return i end    -- a number is no text
        function GetStartSoundFileName() error("no sound") end
        function GetCurrGoalText() return nil end
        InitTriggers = 5                                    -- not a function
    )");
    // A goal text is set beforehand because a nil answer must leave it alone, not clear it.
    scripts.values.SetGoalText("kept");
    EXPECT_EQ(scripts.InitTriggers(), 0);
    EXPECT_EQ(scripts.ResetTriggers(), 3);
    EXPECT_EQ(scripts.GetCurrentTrigger(), 0);
    EXPECT_EQ(scripts.GetGoalTextDisplayTimeout(), 4.0f);
    EXPECT_EQ(scripts.GetTriggerFileName(7), "Gate7.dff");
    EXPECT_EQ(scripts.GetTriggerSoundFileName(7), "");
    EXPECT_EQ(scripts.GetStartSoundFileName(), "");
    EXPECT_EQ(scripts.GetTriggerTargetFileName(), "");
    scripts.GetCurrGoalText();
    EXPECT_EQ(goalText(), "kept");
    EXPECT_NE(logText().find("Triggers.gm GetStartSoundFileName(): Triggers.gm:7: no sound"), std::string::npos)
        << logText();

    // The other kind's functions answer from no machine at all.
    EXPECT_EQ(scripts.InitPedCollisionObjects(), 0);
    EXPECT_EQ(scripts.GetPedCollisionActionTimeout(), 0.0f);
    EXPECT_EQ(scripts.GetPedCollisionObjectFileName(0), "");
}

// The trigger function may run in each frame, so repeating its error would flood the log. Fifty
// failing calls must leave a single message, which the second search from first + 1 confirms.
TEST_F(ScriptsTest, AFunctionThatFailsEveryFrameIsReportedOnce) {
    loadTriggers("function OnTrigger(i) error('broken') end");
    for (int frame = 0; frame < 50; ++frame) scripts.OnTrigger(-1);
    const std::string log = logText();
    const auto first = log.find("broken");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(log.find("broken", first + 1), std::string::npos) << log;
}

TEST_F(ScriptsTest, ACompileErrorIsLoggedLineByLineAndLeavesNoMachine) {
    EXPECT_FALSE(scripts.LoadScriptFile(writeScript("Triggers.gm", "function InitTriggers(\n  return 1\nend\n"),
                                        kTriggerScript));
    EXPECT_FALSE(scripts.Loaded(kTriggerScript));
    EXPECT_NE(logText().find("Triggers.gm:2: "), std::string::npos) << logText();
    EXPECT_NE(logText().find("File: MovantrisForm, line: "), std::string::npos) << logText();
    EXPECT_FALSE(fs::exists(courseFolder() / "Triggers.gml")) << "nothing compiled, nothing written";
}

// A missing file or an empty name gives false without a log line, unlike a script that does not
// compile.
TEST_F(ScriptsTest, AMissingScriptLoadsNothingAndSaysNothing) {
    EXPECT_FALSE(scripts.LoadScriptFile((courseFolder() / "Peds.gm").string(), kPedestrianScript));
    EXPECT_FALSE(scripts.LoadScriptFile("", kTriggerScript));
    EXPECT_FALSE(scripts.Loaded(kPedestrianScript) || scripts.Loaded(kTriggerScript));
    EXPECT_EQ(logText(), "");
}

TEST_F(ScriptsTest, AScriptIsFoundWhateverTheCaseOfItsName) {
    writeScript("PEDS.GM", "function InitPedCollisionObjects() return 2 end");
    ASSERT_TRUE(scripts.LoadScriptFile((courseFolder() / "Peds.gm").string(), kPedestrianScript));
    EXPECT_EQ(scripts.InitPedCollisionObjects(), 2);
}

TEST_F(ScriptsTest, TheCompiledFormIsWrittenBesideTheScriptOnEveryLoadAndNeverThroughALink) {
    const fs::path library = courseFolder() / "Peds.gml";
    const fs::path elsewhere = tempRoot.path() / "precious.txt";
    tempRoot.writeFile("precious.txt", "keep me");
    // The name of the compiled form starts out as a link to another file. Writing through it would
    // overwrite that file, so the load has to replace the link itself.
    fs::create_symlink(elsewhere, library);

    loadPedestrians("function InitPedCollisionObjects() return 1 end");
    EXPECT_FALSE(fs::is_symlink(library));
    EXPECT_EQ(readFile(elsewhere), "keep me");
    const std::string first = readFile(library);
    // Precompiled Lua chunks begin with an escape character followed by "Lua".
    EXPECT_TRUE(first.starts_with("\x1bLua")) << "the compiled chunk";

    // The second script returns another number, so its chunk differs from the first; an unchanged
    // file would mean that the old form was kept.
    loadPedestrians("function InitPedCollisionObjects() return 2 end");
    EXPECT_NE(readFile(library), first) << "overwritten by the second load";
    EXPECT_EQ(scripts.InitPedCollisionObjects(), 2);
}

TEST_F(ScriptsTest, ACourseOnADiskThatTakesNoCompiledFormStillRunsItsScript) {
    // A folder under the same name makes the write fail. The script runs from memory, so the
    // failure costs a log line and nothing else.
    fs::create_directory(courseFolder() / "Triggers.gml");  // nothing can be written in its place
    loadTriggers("function InitTriggers() return 4 end");
    EXPECT_EQ(scripts.InitTriggers(), 4);
    EXPECT_NE(logText().find("Triggers.gml was not written"), std::string::npos) << logText();
}

// Lua does not check binary chunks for consistency, and a damaged one can crash the interpreter.
// Script files must therefore be source text, and a machine runs a chunk only if it equals the one
// it has just compiled.
TEST_F(ScriptsTest, ABinaryChunkIsRefusedAsAScriptAndAForgedOneIsNeverRun) {
    CourseScriptMachine compiler("Other.gm");
    std::string compiled, error;
    ASSERT_TRUE(compiler.compile("function InitTriggers() return 9 end", compiled, error)) << error;

    EXPECT_FALSE(scripts.LoadScriptFile(writeScript("Triggers.gm", compiled), kTriggerScript));
    EXPECT_FALSE(scripts.Loaded(kTriggerScript));
    EXPECT_NE(logText().find("a compiled chunk is not a script"), std::string::npos) << logText();

    // A machine runs only the chunk it compiled itself, byte for byte.
    CourseScriptMachine machine("Triggers.gm");
    std::string own;
    ASSERT_TRUE(machine.compile("function InitTriggers() return 1 end", own, error)) << error;
    std::string forged = own;
    // Changes one byte in the middle and keeps the length, so neither the header nor the size
    // gives the difference away.
    forged[forged.size() / 2] ^= 0x5A;
    EXPECT_FALSE(machine.runCompiled(forged, error));
    EXPECT_NE(error.find("not the one compiled"), std::string::npos) << error;
    // This chunk is well formed, but it comes from the other machine and is refused as well.
    EXPECT_FALSE(machine.runCompiled(compiled, error)) << "another machine's chunk";
    // The refusals before it leave the machine usable for its own chunk.
    EXPECT_TRUE(machine.runCompiled(own, error)) << error;
}

// The script collects the names of libraries and functions that should be absent, then adds a
// sample made with those that remain. The expected text is the sample alone; a name that was found
// would stand in front of it.
TEST_F(ScriptsTest, AScriptReachesNothingBeyondItsOwnState) {
    loadTriggers(R"(
        function GetCurrGoalText()
            local names = {"io", "os", "package", "require", "debug", "load", "loadfile", "dofile", "print",
                           "collectgarbage", "coroutine"}
            local found = {}
            for _, name in ipairs(names) do if _G[name] ~= nil then found[#found + 1] = name end end
            for _, name in ipairs({"dump", "find", "match", "gmatch", "gsub"}) do
                if string[name] ~= nil then found[#found + 1] = "string." .. name end
            end
            found[#found + 1] = string.format("%s|%d|%s", string.upper("ok"), math.floor(2.5), table.concat({1, 2}, "+"))
            return table.concat(found, ",")
        end)");
    scripts.GetCurrGoalText();
    EXPECT_EQ(goalText(), "OK|2|1+2") << "only the safe libraries are there";
}

// Three functions never end: a plain loop, a loop that catches its own errors with pcall, and one
// that keeps allocating. The second matters because a limit raised as an ordinary error would be
// caught inside and the outer loop would go on. ResetTriggers() then shows that the machine still
// works after all three.
TEST_F(ScriptsTest, AScriptThatNeverEndsIsStoppedAndTheNextCallRuns) {
    loadTriggers(R"(
        function OnTrigger(i) while true do end end
        function GetCurrentTrigger() while true do pcall(function() while true do end end) end end
        function InitTriggers() local t = {} while true do t[#t + 1] = string.rep("x", 100000) end end
        function ResetTriggers() return 6 end)");
    // The steady clock is not moved by changes to the system time. Twenty seconds is a wide bound
    // that keeps slow machines from failing the test.
    const auto start = std::chrono::steady_clock::now();
    scripts.OnTrigger(0);
    EXPECT_EQ(scripts.GetCurrentTrigger(), 0) << "a pcall in the script does not keep it going";
    EXPECT_EQ(scripts.InitTriggers(), 0) << "nor does memory without end";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(scripts.ResetTriggers(), 6);
    // Memory taken by the stopped functions must not leave the machine above its limit.
    EXPECT_LE(scripts.Machine(kTriggerScript)->memoryInUse(), CourseScriptMachine::Limits{}.memoryBytes);
    EXPECT_NE(logText().find("OnTrigger(): Triggers.gm:2: the script ran past its limit of 1000000 instructions"),
              std::string::npos)
        << logText();

    // A script whose own run never ends does not load.
    EXPECT_FALSE(scripts.LoadScriptFile(writeScript("Peds.gm", "while true do end"), kPedestrianScript));
    EXPECT_FALSE(scripts.Loaded(kPedestrianScript));
}

// Natives are added after the script's top-level run, so a call there reaches a nil value and the
// load fails. Inside a function they can be used, but only those of the script's own kind.
TEST_F(ScriptsTest, NativesAreThereOnlyOnceTheScriptHasRunAndOnlyInTheirOwnKind) {
    EXPECT_FALSE(
        scripts.LoadScriptFile(writeScript("Triggers.gm", R"(SetActiveTrigger(1, "too early"))"), kTriggerScript));
    loadPedestrians(R"(function GetPedCollisionObjectFileName(i)
        return type(Bike_Ped_Collision) .. type(SetActiveTrigger) .. type(AllGoalsFinished) end)");
    // The three type names are joined without a separator: "function" for the pedestrian native
    // and "nil" for each of the two trigger natives.
    EXPECT_EQ(scripts.GetPedCollisionObjectFileName(0), "functionnilnil");
}

TEST_F(ScriptsTest, DeletingAKindLeavesTheOtherAndOtherKindsDoNothing) {
    loadTriggers("function InitTriggers() return 1 end");
    loadPedestrians("function InitPedCollisionObjects() return 1 end");
    // Neither 2 nor -1 is a kind of script, so these calls must leave both machines in place.
    scripts.DeleteTriggerScripts(2);
    scripts.DeleteTriggerScripts(-1);
    EXPECT_TRUE(scripts.Loaded(kTriggerScript) && scripts.Loaded(kPedestrianScript));
    scripts.DeleteTriggerScripts(kPedestrianScript);
    EXPECT_FALSE(scripts.Loaded(kPedestrianScript));
    // The trigger script still answers after the pedestrian one is gone, since the two share no
    // machine.
    EXPECT_EQ(scripts.InitTriggers(), 1);
    EXPECT_FALSE(scripts.LoadScriptFile(writeScript("Other.gm", "x = 1"), 2));
}

// Scripts give file names as text, and the result must lie below the course's folder or be
// nothing.
TEST(ScriptFilePath, NamesStayInsideTheCourseFolder) {
    mv2::testing::TempDataRoot root;
    root.writeFile("course/Props/Arch.DFF", "model");
    const fs::path folder = root.path() / "course";
    // Backslashes separate folders, and parts that exist get the spelling they have on disk.
    EXPECT_EQ(ScriptFilePath(folder, "props\\arch.dff"), folder / "Props" / "Arch.DFF");
    // A missing file keeps the name as given, while its existing folder still takes the spelling
    // on disk.
    EXPECT_EQ(ScriptFilePath(folder, "Props/Missing.dff"), folder / "Props" / "Missing.dff");
    // A leading slash does not lead to the root; the rest is taken as a path below the course.
    EXPECT_EQ(ScriptFilePath(folder, "/etc/passwd"), folder / "etc" / "passwd");
    // Names that climb out, name a drive or are empty give no path at all, so callers must check
    // the result before they use it.
    EXPECT_EQ(ScriptFilePath(folder, "..\\..\\secret.txt"), std::nullopt);
    EXPECT_EQ(ScriptFilePath(folder, "C:\\secret.txt"), std::nullopt);
    EXPECT_EQ(ScriptFilePath(folder, ""), std::nullopt);
}

}  // namespace
}  // namespace mv2::core::testing
