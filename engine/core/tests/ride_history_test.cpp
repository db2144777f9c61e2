/*
 * Checks the ride history through its whole life: samples are recorded, saved, loaded and played
 * back by race time. Saving is held to exact bytes and to the flags that tell which of the two
 * files, history and export, was written. Playback keeps a cursor that moves on with each lookup,
 * so the order of calls within a test matters, and SetStartDistance is called before a new run
 * through the samples. The tests on files use the fixture's temporary data folder, while those on
 * recording and playback need only an EIHistory.
 */
#include "engine/core/ride_history.h"

#include "engine/core/tests/history_test_support.h"
#include "platform/scene/matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <vector>

namespace mv2::core::testing {
namespace {

namespace fs = std::filesystem;
using scene::Matrix;
using scene::V3d;

// Only the position is set; the axes stay those of the identity matrix.
Matrix placedAt(V3d pos) {
    Matrix m;
    m.pos = pos;
    return m;
}

class RideHistoryTest : public HistoryTest {};

TEST_F(RideHistoryTest, TwoSamplesSaveAsTheirExactBytes) {
    // A quarter turn about the vertical axis, so that the axes in the file differ from the
    // identity and a wrong order of them would show.
    Matrix turned;
    turned.right = {0, 0, -1};
    turned.at = {1, 0, 0};
    turned.pos = {4, 5, 6};
    EIHistory history;
    // The second argument is the distance from the course line. With 0 the position is stored as
    // given, which the exact bytes below rely on.
    ASSERT_EQ(history.AddSample(placedAt({1, 2, 3}), 0, 10.5f, 0.0f, 120, 90, 200, 2.5f, 100), 1);
    ASSERT_EQ(history.AddSample(turned, 0, 11.0f, 0.5f, 121, 91, 210, -1.5f, 101), 1);

    const fs::path file = dataFolder / "golden.m2p";
    EXPECT_EQ(history.Save(file.string(), 0, 2.0f, 0), EIHistory::kSavedHistory);

    Bytes expected = header(4.0f, 0, 2.0f);
    expected.append(sampleBytes(0.0f, 10.5f, 120, 90, 200, 2.5f, 100, placedAt({1, 2, 3})));
    expected.append(sampleBytes(0.5f, 11.0f, 121, 91, 210, -1.5f, 101, turned));
    const std::string written = readFile(file);
    // The header holds version, steering flag and total time, 4 bytes each. A sample is 28 bytes
    // of readings and a 76-byte placement chunk: 12 bytes of chunk header and 64 of content.
    EXPECT_EQ(written.size(), 12u + 104u * 2u);
    EXPECT_EQ(written, expected.str());

    // A free-steering ride says so in the header; nothing else changes.
    EXPECT_EQ(history.Save(file.string(), 0, 2.0f, 1), EIHistory::kSavedHistory);
    EXPECT_EQ(readFile(file).substr(4, 4), Bytes().i32(1).str());
}

TEST_F(RideHistoryTest, SaveAndLoadGiveBackEverySample) {
    EIHistory recorded;
    Matrix tilted;
    tilted.right = {0.8f, 0.6f, 0};
    tilted.up = {-0.6f, 0.8f, 0};
    for (int i = 0; i < 12; ++i) {
        tilted.pos = {static_cast<float>(i) * 3, 1, -static_cast<float>(i)};
        // Every third sample is recorded 1.5 ft off the line. The shift is made once, on
        // recording; the comparison below would fail if loading made it again.
        recorded.AddSample(tilted, i % 3 == 0 ? 1.5f : 0.0f, 8.0f + i, 0.25f * i, 110 + i, 85 - i, 180 + 2 * i,
                           -0.5f * i, 250 + i);
    }
    EXPECT_EQ(recorded.Save("temp.m2p", 5280, 3.0f, 1), EIHistory::kSavedHistory | EIHistory::kSavedExport);

    EIHistory loaded;
    ASSERT_EQ(loaded.Load((dataFolder / "temp.m2p").string()), 1);
    // The flag is the 1 given to Save, brought back by the file's header.
    EXPECT_TRUE(loaded.IsFreeSteering());
    const HistorySample* a = recorded.FirstSample();
    const HistorySample* b = loaded.FirstSample();
    int count = 0;
    // The loop ends with the shorter list, so the two null checks after it are needed to show that
    // both ended together.
    for (; a && b; a = a->next, b = b->next, ++count) {
        EXPECT_EQ(a->matrix, b->matrix) << count;
        EXPECT_EQ(a->time, b->time);
        EXPECT_EQ(a->speed, b->speed);
        EXPECT_EQ(a->heartRate, b->heartRate);
        EXPECT_EQ(a->cadence, b->cadence);
        EXPECT_EQ(a->power, b->power);
        EXPECT_EQ(a->grade, b->grade);
        EXPECT_EQ(a->altitude, b->altitude);
    }
    EXPECT_EQ(count, 12);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b, nullptr);
}

TEST(RideHistoryRecording, KeepsAQuarterSecondStepAndMovesTheRiderOntoTheCourseLine) {
    EIHistory history;
    std::vector<float> kept;
    for (int frame = 0; frame <= 120; ++frame) {
        // Frames of a sixtieth of a second, starting at 3 s so that the first sample is seen to be
        // kept whatever its time.
        const float time = 3.0f + frame / 60.0f;
        if (history.AddSample(Matrix{}, 0, 10, time, 0, 0, 0, 0, 0)) kept.push_back(time);
    }
    ASSERT_EQ(kept.size(), 9u);  // the first frame, then every fifteenth
    EXPECT_EQ(kept.front(), 3.0f);
    for (std::size_t i = 1; i < kept.size(); ++i) EXPECT_NEAR(kept[i] - kept[i - 1], 0.25f, 1e-4f);
    // Ordered comparisons with NaN are false, so a check such as "less than a quarter second since
    // the last sample" does not turn it away by itself.
    EXPECT_EQ(history.AddSample(Matrix{}, 0, 10, NAN, 0, 0, 0, 0, 0), 0);

    // A rider 2 ft to the right of the line on a banked road: only the level part
    // of the right axis counts.
    EIHistory offset;
    Matrix banked;
    banked.right = {0.8f, 0.6f, 0};
    banked.up = {-0.6f, 0.8f, 0};
    banked.pos = {10, 4, 7};
    ASSERT_EQ(offset.AddSample(banked, 2.0f, 10, 0, 0, 0, 0, 0, 0), 1);
    const Matrix& onLine = offset.FirstSample()->matrix;
    // The right axis (0.8, 0.6, 0) is levelled to (0.8, 0, 0) and brought to length 1, so x is 10
    // - 2 * 1 = 8. The axis as it stands would give x 8.4 and y 2.8.
    EXPECT_NEAR(onLine.pos.x, 8.0f, 1e-5f);
    EXPECT_NEAR(onLine.pos.y, 4.0f, 1e-5f);
    EXPECT_NEAR(onLine.pos.z, 7.0f, 1e-5f);
    // Only the position moves; the bank of the road stays in the stored axes.
    EXPECT_EQ(onLine.right, banked.right);
    EXPECT_EQ(onLine.type(), 0u);
}

TEST(RideHistoryPlayback, StartDistanceFindsTheMomentThatDistanceWasCovered) {
    EIHistory history;
    // The positions advance 1 ft per quarter second, but the recorded speed is 10 mph, about 14.67
    // ft/s. The start distance is thus seen to come from the speeds: 1466.67 / 14.67 = 100 s,
    // whereas the positions reach only 800 ft.
    for (int i = 0; i <= 800; ++i)
        history.AddSample(placedAt({static_cast<float>(i), 0, 0}), 0, 10, i * 0.25f, 0, 0, 0, 0, 0);

    history.SetStartDistance(1466.6667f);  // 100 s at 10 mph
    // The tolerance allows the answer to be one quarter-second sample away.
    EXPECT_NEAR(history.StartOffset(), 100.0f, 0.26f);
    Matrix m;
    float speed = 0, step = 0;
    EXPECT_EQ(history.GetStateAtTime(0, true, 0, m, speed, step, nullptr, nullptr, nullptr), 1);
    // Race time 0 stands for the start offset, and at 4 ft per second an offset of 100 s lies at x
    // = 400.
    EXPECT_NEAR(m.pos.x, history.StartOffset() * 4, 1e-3f);

    history.SetStartDistance(-1);
    EXPECT_EQ(history.StartOffset(), 0.0f);
    history.SetStartDistance(1e9f);  // beyond the ride: its whole length
    EXPECT_EQ(history.StartOffset(), 200.0f);

    // With no samples there is no placement to give, so the lookup reports 0 and the offset stays
    // 0.
    EIHistory empty;
    empty.SetStartDistance(50);
    EXPECT_EQ(empty.StartOffset(), 0.0f);
    EXPECT_EQ(empty.GetStateAtTime(0, true, 1, m, speed, step, nullptr, nullptr, nullptr), 0);
}

// One call of GetStateAtTime and what its outputs must hold afterwards, including those it must
// not touch.
struct Lookup {
    float raceTime;
    int result;
    float x;                    // position along the course
    float speed;                // kUnset: left as it was
    float step;                 // kUnset: left as it was
    std::optional<int32_t> hr;  // nothing: left as it was
};
// No row expects playback to produce this value, so finding it means that the output was not
// written.
constexpr float kUnset = -99;

// Samples at 0, 1, 2 and 3 s at x = 0, 10, 30 and 60 ft; lookups run in order,
// since playback moves its cursor forward from one lookup to the next.
TEST(RideHistoryPlayback, StateAtTimeTable) {
    EIHistory history;
    const float xs[] = {0, 10, 30, 60};
    for (int i = 0; i < 4; ++i)
        history.AddSample(placedAt({xs[i], 0, 0}), 0, 5.0f + i, static_cast<float>(i), 100 + i, 70 + i, 200 + i, 0, 0);
    history.SetStartDistance(-1);

    // Position is interpolated, but speed and readings come from the earlier sample. At 2.5 s x is
    // 30 + 0.5 * (60 - 30) = 45, with speed 7 and heart rate 102 from the sample at 2 s. The step
    // is -1 where the race time has moved on and 0 where it is repeated, so the third row depends
    // on the second.
    const Lookup table[] = {
        {0.0f, 1, 0, 0, kUnset, std::nullopt},    // race time 0: the placement, no speed
        {0.5f, 1, 5, 5, -1, 100},                 // between the first two samples
        {0.5f, 1, 5, 5, 0, std::nullopt},         // the same time again: no move
        {2.5f, 1, 45, 7, -1, 102},                // two samples on
        {3.0f, 1, 60, 7, -1, 102},                // the last sample's time
        {6.0f, 0, 60, kUnset, -1, std::nullopt},  // 3 s after the end: still rolling
        {9.0f, 0, 60, 0, kUnset, std::nullopt},   // 6 s after the end: stopped
        {-1.0f, 0, 0, 0, kUnset, std::nullopt},   // before the start: the first placement
    };
    for (const Lookup& row : table) {
        // The outputs are set anew for each row, so nothing left from the row before can pass for
        // a result.
        Matrix m = placedAt({-1000, 0, 0});
        float speed = kUnset, step = kUnset;
        int32_t hr = -1, cadence = -1, power = -1;
        EXPECT_EQ(history.GetStateAtTime(0, true, row.raceTime, m, speed, step, &hr, &cadence, &power), row.result)
            << row.raceTime;
        EXPECT_NEAR(m.pos.x, row.x, 1e-4f) << row.raceTime;
        EXPECT_EQ(speed, row.speed) << row.raceTime;
        EXPECT_EQ(step, row.step) << row.raceTime;
        EXPECT_EQ(hr, row.hr.value_or(-1)) << row.raceTime;
        if (row.hr) {
            // The samples were recorded with cadence 30 below and power 100 above the heart rate,
            // so one expected number checks that all three come from the same sample.
            EXPECT_EQ(cadence, *row.hr - 30);
            EXPECT_EQ(power, *row.hr + 100);
        }
    }

    // Without wantSpeed the speed reads 0.
    history.SetStartDistance(-1);
    Matrix m;
    float speed = kUnset, step = kUnset;
    // Race time goes back to 1.5 s after the table has run to 9 s, hence the new SetStartDistance
    // before this call.
    EXPECT_EQ(history.GetStateAtTime(0, false, 1.5f, m, speed, step, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(speed, 0.0f);
}

TEST_F(RideHistoryTest, FreeSteeringPlaybackMovesByTheRecordedPositions) {
    EIHistory recorded;
    const float xs[] = {0, 10, 30, 60};
    for (int i = 0; i < 4; ++i) recorded.AddSample(placedAt({xs[i], 0, 0}), 0, 5, static_cast<float>(i), 0, 0, 0, 0, 0);
    ASSERT_EQ(recorded.Save("free.m2p", 0, 3.0f, 1) & EIHistory::kSavedHistory, EIHistory::kSavedHistory);
    // Playback uses a loaded copy because the free-steering flag given to Save is read back from
    // the file.
    EIHistory pacer;
    ASSERT_EQ(pacer.Load((dataFolder / "free.m2p").string()), 1);

    Matrix m;
    float speed = 0, step = kUnset;
    pacer.GetStateAtTime(0, true, 0.5f, m, speed, step, nullptr, nullptr, nullptr);
    EXPECT_EQ(step, 0.0f);  // a new time alone does not count as a move
    // The step is measured between samples, not between the interpolated positions, which go from
    // 5 to 45 and would give 40.
    pacer.GetStateAtTime(0, true, 2.5f, m, speed, step, nullptr, nullptr, nullptr);
    EXPECT_NEAR(step, 30.0f, 1e-4f);  // from the sample at x 0 to the one at x 30
}

TEST(RideHistoryPlayback, RotationIsInterpolatedSpherically) {
    EIHistory history;
    history.AddSample(Matrix{}, 0, 5, 0, 0, 0, 0, 0, 0);
    history.AddSample(Matrix::rotation({0, 1, 0}, 90), 0, 5, 1, 0, 0, 0, 0, 0);
    history.SetStartDistance(-1);
    Matrix m;
    float speed = 0, step = 0;
    ASSERT_EQ(history.GetStateAtTime(0, true, 0.5f, m, speed, step, nullptr, nullptr, nullptr), 1);
    // Blending the axes in a straight line would give the same direction halfway but a length of
    // about 0.71, which the length check below rules out.
    const Matrix halfway = Matrix::rotation({0, 1, 0}, 45);
    EXPECT_NEAR(m.at.x, halfway.at.x, 1e-4f);
    EXPECT_NEAR(m.at.z, halfway.at.z, 1e-4f);
    EXPECT_NEAR(length(m.at), 1.0f, 1e-4f);
}

// The result and the sample count are separate: a damaged file can be accepted and still give
// fewer samples than it was meant to hold.
struct LoadCase {
    const char* name;
    std::string bytes;
    int result;
    int samples;
};

TEST_F(RideHistoryTest, LoadAcceptsOnlyItsOwnFilesAndKeepsWhatPrecedesDamage) {
    const std::string one = sampleBytes(0, 10, 1, 2, 3, 4, 5, placedAt({1, 2, 3})).str();
    const std::string two = sampleBytes(1, 10, 1, 2, 3, 4, 5, placedAt({1, 2, 3})).str();
    const std::string v4 = header(4.0f, 0, 1).str();
    // The seven values, an unknown chunk, then the placement chunk.
    const std::string withExtension =
        one.substr(0, 28) + Bytes().u32(0x03).u32(8).u32(0x37002).u32(0).u32(0).str() + one.substr(28);
    // A placement chunk whose size runs past the end of the file.
    const std::string oversized = two.substr(0, 32) + Bytes().u32(1000).str() + two.substr(36);

    // The name's extension, the version and a whole 12-byte header decide between 0 and 1; a
    // header without samples is accepted. After that, a sample whose placement chunk is incomplete
    // is dropped entirely, as with 60 of 104 bytes, and the ones before it stay. The unknown chunk
    // is passed over by its size of 8.
    const LoadCase cases[] = {
        {"good.m2p", v4 + one + two, 1, 2},
        {"ride.csv", v4 + one + two, 0, 0},
        {"old.m2p", header(3.0f, 0, 1).str() + one, 0, 0},
        {"short.m2p", v4.substr(0, 8), 0, 0},
        {"empty.m2p", v4, 1, 0},
        {"cut.m2p", v4 + one + two.substr(0, 60), 1, 1},
        {"extension.m2p", v4 + withExtension + two, 1, 2},
        {"oversized.m2p", v4 + one + oversized, 1, 1},
    };
    for (const LoadCase& c : cases) {
        const fs::path file = tempRoot.writeFile(c.name, c.bytes);
        EIHistory history;
        EXPECT_EQ(history.Load(file.string()), c.result) << c.name;
        int count = 0;
        for (const HistorySample* s = history.FirstSample(); s; s = s->next) ++count;
        EXPECT_EQ(count, c.samples) << c.name;
    }
    EIHistory history;
    EXPECT_EQ(history.Load((dataFolder / "missing.m2p").string()), 0);
}

TEST_F(RideHistoryTest, SaveWritesBesideTheDataFolderOnlyForPlainNames) {
    EIHistory history;
    for (int i = 0; i < 8; ++i) history.AddSample(Matrix{}, 0, 10, 0.25f * i, 0, 0, 0, 0, 0);

    EXPECT_EQ(history.Save("temp.m2p", 100, 1.5f, 0), EIHistory::kSavedHistory | EIHistory::kSavedExport);
    EXPECT_TRUE(fs::exists(dataFolder / "temp.m2p"));
    EXPECT_TRUE(fs::exists(dataFolder / "temp.raw"));

    const fs::path elsewhere = tempRoot.path() / "rides" / "a.m2p";
    fs::create_directories(elsewhere.parent_path());
    // A name with a folder in it is used as it stands and gets no .raw export beside it.
    EXPECT_EQ(history.Save(elsewhere.string(), 100, 1.5f, 0), EIHistory::kSavedHistory);
    // A folder written the Windows way is a folder too.
    const std::string windowsWay = elsewhere.parent_path().string() + "\\b.m2p";
    EXPECT_EQ(history.Save(windowsWay, 100, 1.5f, 0), EIHistory::kSavedHistory);
    EXPECT_TRUE(fs::exists(tempRoot.path() / "rides" / "b.m2p"));
    EXPECT_FALSE(fs::exists(tempRoot.path() / "rides" / "a.raw"));
    EXPECT_FALSE(fs::exists(tempRoot.path() / "rides" / "b.raw"));

    // A plain name starting with MV1- goes to the data folder like the others, yet without an
    // export.
    EXPECT_EQ(history.Save("MV1-old.m2p", 100, 1.5f, 0), EIHistory::kSavedHistory);
    EXPECT_FALSE(fs::exists(dataFolder / "MV1-old.raw"));

    game.GlobalData.reset();  // no data folder to put a plain name in
    EXPECT_EQ(history.Save("lost.m2p", 100, 1.5f, 0), 0);
}

TEST_F(RideHistoryTest, ARideOfASecondOrLessLeavesTheLastRideInPlace) {
    tempRoot.writeFile("data/temp.m2p", "last ride");
    EIHistory history;
    for (int i = 0; i < 4; ++i) history.AddSample(Matrix{}, 0, 10, 0.25f * i, 0, 0, 0, 0, 0);

    // The length has to be judged before the file is opened, since opening it for writing would
    // already have emptied the last ride.
    EXPECT_EQ(history.Save("temp.m2p", 10, 1.0f, 0), 0);
    EXPECT_EQ(history.Save("temp.m2p", 10, 1.0009f, 0), 0);  // whole milliseconds count
    EXPECT_EQ(readFile(dataFolder / "temp.m2p"), "last ride");
    EXPECT_FALSE(fs::exists(dataFolder / "temp.raw"));

    // 1.002 s is 1002 ms and passes, while 1.0009 s is cut to 1000 ms and does not.
    EXPECT_EQ(history.Save("temp.m2p", 10, 1.002f, 0), EIHistory::kSavedHistory | EIHistory::kSavedExport);
    EXPECT_EQ(readFile(dataFolder / "temp.m2p").size(), 12u + 104u * 4u);
}

TEST_F(RideHistoryTest, AFileThatCannotBeWrittenIsReportedAndLogged) {
    EIHistory history;
    for (int i = 0; i < 4; ++i) history.AddSample(Matrix{}, 0, 10, 0.25f * i, 0, 0, 0, 0, 0);

    // The history file cannot be opened: the export is still written.
    fs::create_directories(dataFolder / "temp.m2p");
    const std::string blocked = (dataFolder / "temp.m2p").string();
    // The two files are reported by separate bits, so the failure of one leaves the other's bit
    // set.
    EXPECT_EQ(history.Save("temp.m2p", 10, 2.0f, 0), EIHistory::kSavedExport);
    EXPECT_NE(debugLog().find("\nRwStreamOpen( " + blocked + " ) failed\n  File: .\\ClassBuilder\\EIHistory, line: "),
              std::string::npos)
        << debugLog();
    EXPECT_TRUE(fs::exists(dataFolder / "temp.raw"));

    // A full disk: the file opens, but its bytes never arrive.
    EXPECT_EQ(history.Save("/dev/full", 10, 2.0f, 0), 0);
    // Opening /dev/full succeeds on Linux and writing to it fails for lack of space. Buffered
    // output this small may fail only when it is flushed, so success can be reported only after
    // that.
    EXPECT_NE(debugLog().find("EIHistory::Save() => writing /dev/full failed  File: "), std::string::npos);

    // The link leads the export to the full device while the history file goes to the data folder
    // as usual, so only the export's bit may be missing.
    fs::create_symlink("/dev/full", dataFolder / "full.raw");
    EXPECT_EQ(history.Save("full.m2p", 10, 2.0f, 0), EIHistory::kSavedHistory);
}

}  // namespace
}  // namespace mv2::core::testing
