/*
 * Checks the texts, places and colours of the rider list and the name tags that float over riders.
 * Tests fill the frame's rider slots through putRider, set the options on the game data, and then
 * lay out the list without drawing it or draw the tags into an image. Laying out and drawing also
 * leave results in the layer, such as the name column's width, the time a row was hidden and the
 * tag positions. Some tests read these back, and one has to reset them between steps.
 */
#include "engine/world/tests/hud_test_support.h"

#include <cmath>

namespace mv2::world::testing {
namespace {

constexpr int kOwn = 0, kComputer = 2, kNetwork = 5;

// The part of a list row that the tests compare as a whole; colours, boxes and visibility are left
// out and checked one by one where they matter.
struct Row {
    int slot;
    std::string label, value;
    friend bool operator==(const Row&, const Row&) = default;
};
// Lets the test library print a row as text when a comparison fails, instead of its raw bytes.
std::ostream& operator<<(std::ostream& out, const Row& r) {
    return out << "{" << r.slot << ", \"" << r.label << "\", \"" << r.value << "\"}";
}

class RiderListTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        game->GameData->HUDMode = 1;
        EI2D& layer = layerOn(640, 480);
        // The height of 40 given here comes back as the 40 in the row positions that the tests
        // work out.
        layer.Resize(40, 40, nullptr);
        // Slot 0 is the own rider, who is listed as ME whatever the name says.
        putRider(0, kOwn, "Me myself");
    }
    EI2D& layer() { return *camera->layer2D; }
    // Lays the list out anew on each call, so a changed option shows without any other step.
    std::vector<Row> rows() {
        std::vector<Row> out;
        for (const EIRiderListRow& r : layer().LayOutRiderList(frame)) out.push_back({r.slot, r.label, r.value});
        return out;
    }
};

TEST_F(RiderListTest, EachRiderShowsItsGapOrTheMachineItWaitsOn) {
    // 600 ft is 600 / 5280 = 0.11 miles, and 183 m in metric units. The 500 ft behind stay in
    // feet, lose their sign and stand in angle brackets.
    putRider(1, kComputer, "Ann").gap = 600;
    putRider(2, kComputer, "Bob").gap = -500;
    // A network rider with no session distance yet is shown by its machine instead of a gap. Dee
    // shows a gap all the same because she is on the host machine, and Eve because she has covered
    // 12.
    EIHudRider& waiting = putRider(3, kNetwork, "Cy");
    waiting.deviceShortName = "Brevix %s";  // a name from the network stays text
    EIHudRider& host = putRider(4, kNetwork, "Dee");
    host.hostMachine = true;
    host.gap = 30;
    // A nameless slot takes no row, so Eve in slot 6 stands in the sixth row and not the seventh.
    // Slot and row number must not be mixed up.
    putRider(5, kComputer, "");  // nothing to show
    putRider(6, kNetwork, "Eve").sessionDistance = 12;

    EXPECT_EQ(rows(), (std::vector<Row>{{0, "ME", ""},
                                        {1, "Ann", ": 0.11 MI"},
                                        {2, "Bob", ": <500> FT"},
                                        {3, "Cy", ": using Brevix %s"},
                                        {4, "Dee", ": 30 FT"},
                                        {6, "Eve", ": 0 FT"}}));
    game->GameData->MetricUnits = true;
    const auto metric = rows();
    EXPECT_EQ(metric[1].value, ": 183 M");
    EXPECT_EQ(metric[2].value, ": <152> M");

    const auto laidOut = layer().LayOutRiderList(frame);
    EXPECT_EQ(laidOut[1].valueColour, layer().colourGreen) << "a rider ahead";
    EXPECT_EQ(laidOut[2].valueColour, layer().colourRed) << "a rider behind";
    EXPECT_EQ(laidOut[2].labelColour, layer().colourBlue) << "the colour of slot 2";
    const float widest = layer().largeFont->stringWidth("Eve", layer().largeHeight);
    EXPECT_GE(layer().nameColumnWidth, widest);
    EXPECT_EQ(laidOut[1].valueBox.x, layer().nameColumnWidth + 20);
    // Row r lies r large lines below the profile strip and the list's first line.
    const float base = 40 + layer().largeHeight;
    // Here y counts up from the bottom of the 480-high layer, so rows further down the list have
    // smaller values.
    EXPECT_EQ(laidOut[0].labelBox.y, 480 - base);
    EXPECT_EQ(laidOut[2].labelBox.y, 480 - 2 * layer().largeHeight - base);
}

TEST_F(RiderListTest, FinishedRidersArePlacedByTimeOrInATimeRaceByDistance) {
    EIHudRider& own = frame.riders[0].value();
    // 3725.5 s is 1 h, 2 min and 5.5 s, and 26400 ft is 5 miles.
    own.finishTime = 3725.5f;
    own.finishDistance = 26400;
    EIHudRider& ann = putRider(1, kComputer, "Ann");
    ann.finishTime = 3600;
    ann.finishDistance = 26400;
    EIHudRider& bob = putRider(2, kComputer, "Bob");
    bob.finishTime = 3000;
    // 20000 ft is 3.79 miles. Bob has the best time but the shortest ride, so he is first by time
    // and last by distance.
    bob.finishDistance = 20000;
    putRider(3, kComputer, "Cy").gap = -20;

    EXPECT_EQ(rows(), (std::vector<Row>{{0, "ME: ", "1:02:05.50 - 3rd"},
                                        {1, "Ann: ", "1:00:00.00 - 2nd"},
                                        {2, "Bob: ", "0:50:00.00 - 1st"},
                                        {3, "Cy", ": <20> FT"}}));
    // A race time turns the order over to distance. The two at 5 miles are both 1st, and the next
    // place is 3rd, not 2nd.
    game->GameData->RaceTime = 1800;
    EXPECT_EQ(rows(), (std::vector<Row>{{0, "ME: ", " 5.00 - 1st"},
                                        {1, "Ann: ", " 5.00 - 1st"},
                                        {2, "Bob: ", " 3.79 - 3rd"},
                                        {3, "Cy", ": <20> FT"}}))
        << "the furthest ride wins a time race; equal distances share a place";
    const auto laidOut = layer().LayOutRiderList(frame);
    EXPECT_EQ(laidOut[0].labelBox.y, 480 - layer().largeHeight - (40 + layer().largeHeight))
        << "a result sits one line lower than a gap in the same row";

    game->GlobalData->GSSpectator = true;
    // Cy has not finished, so his gap row drops out and the three results remain.
    EXPECT_EQ(rows().size(), 3u) << "a spectator sees the results only";
}

TEST_F(RiderListTest, TheListEndsAtItsLengthAndCanShowLiveRidersAlone) {
    putRider(1, kComputer, "A computer rider with a long name");
    putRider(2, kNetwork, "Net").sessionDistance = 5;
    putRider(3, kNetwork, "Net two").sessionDistance = 5;
    game->PersonalData->NumInLeaderBoard = 2;
    EXPECT_EQ(rows().size(), 2u);

    // The first layout may have widened the column to the long computer name, so it is reset to
    // measure the live names alone.
    layer().nameColumnWidth = 0;
    // A length of 0 means no limit, not an empty list.
    game->PersonalData->NumInLeaderBoard = 0;
    game->PersonalData->LiveOnlyInLeaderBoard = true;
    frame.multiplayer = true;
    const auto live = rows();
    // The own rider stays in the list of live riders, ahead of the two from the network.
    ASSERT_EQ(live.size(), 3u);
    EXPECT_EQ(live[1].label, "Net");
    EXPECT_EQ(layer().nameColumnWidth, layer().largeFont->stringWidth("Net two", layer().largeHeight))
        << "only listed names are measured";
}

TEST_F(RiderListTest, ALaggingNetworkRidersRowShowsAbout400OfEvery500Ms) {
    EIHudRider& lagging = putRider(1, kNetwork, "Net");
    lagging.sessionDistance = 5;
    lagging.late = true;
    frame.multiplayer = true;
    int shown = 0, frames = 0;
    // 500 frames of 10 ms cover ten periods of 500 ms, so the tolerance of 0.03 allows 15 frames
    // either way.
    for (uint64_t now = 1000; now < 6000; now += 10, ++frames) {
        frame.clockMs = now;
        const auto laidOut = layer().LayOutRiderList(frame);
        ASSERT_EQ(laidOut.size(), 2u) << "a hidden row keeps its place";
        if (now == 1000) {
            EXPECT_FALSE(laidOut[1].visible) << "hidden at once";
        }
        shown += laidOut[1].visible;
    }
    EXPECT_NEAR(static_cast<double>(shown) / frames, 0.8, 0.03);

    frame.riders[1]->late = false;
    EXPECT_TRUE(layer().LayOutRiderList(frame)[1].visible);
    // 0 marks a row with no blink under way. The old time has to go when the lag ends, or it would
    // be taken up by the next one.
    EXPECT_EQ(layer().rowHiddenSince[1], 0u);
}

TEST_F(RiderListTest, TheDebugDisplayAddsEachNetworkRidersLink) {
    EIHudRider& net = putRider(1, kNetwork, "Net");
    net.sessionDistance = 5;
    net.gap = 10;
    net.latency = 120;
    net.updateAge = 35;
    net.offsetDistance = 2.5f;
    net.speed = 15;
    net.netToggle = true;
    EIHudRider& own = frame.riders[0].value();
    // The three distances are in feet and shown in miles: 2640 is 0.50, 10560 is 2.00 and 15840 is
    // 3.00.
    own.lapDistance = 2640;
    own.totalDistance = 10560;
    own.sessionDistance = 15840;
    game->GameData->DebugDisplay = true;
    frame.multiplayer = true;
    const auto laidOut = rows();
    EXPECT_EQ(laidOut[0].value, "  D:  0.50  Tot:  2.00  Session:  3.00");
    EXPECT_EQ(laidOut[1].value, ": 10 FT  Latency: 120-35  OffsetDist:  2.50  Speed: 15.00 +");
}

TEST_F(RiderListTest, NoListOutsideTheListAndColumnLayouts) {
    putRider(1, kComputer, "Ann");
    game->GameData->HUDMode = 3;
    EXPECT_TRUE(rows().empty());
    game->GameData->HUDMode = 0;
    EXPECT_EQ(rows().size(), 2u);
    // 480 * 100 / 600 = 80, a sixth of the height, in place of the 40 that the other layout leaves
    // free.
    EXPECT_EQ(layer().LayOutRiderList(frame)[0].labelBox.y, 480 - (480 * 100 / 600 + layer().largeHeight + 20))
        << "the list layout starts a sixth of the screen down";
}

class RiderTagTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        layerOn(1024, 768);
        game->PersonalData->PacerLabels = true;
        putRider(0, kOwn);
    }
    // A rider `distance` ft from the own rider, ahead and `side` ft to the side.
    EIHudRider& riderAt(int slot, float distance, float side, const std::string& name = "Ann") {
        EIHudRider& r = putRider(slot, kComputer, name);
        // Side and forward parts are the legs of a right triangle, so the straight distance is
        // exact: 150 ft with 30 to the side gives about 147 ahead. The side must not exceed the
        // distance, or the root is not a number.
        r.position = {side, 0, std::sqrt(distance * distance - side * side)};
        return r;
    }
    void tags() { DrawRiderTags(*camera->layer2D, *camera->GetRwCamera(), frame); }
    // An x of 0 stands for a slot without a tag in the last frame drawn.
    const EI2D::Point2& tagOf(int slot) const { return camera->layer2D->tagPositions[static_cast<std::size_t>(slot)]; }
};

TEST_F(RiderTagTest, TagsFadeBeyond160FeetAndAreGoneAt200) {
    // Slots 1, 11 and 21 share slot 1's green.
    riderAt(1, 150, -30);
    riderAt(11, 180, 0);
    riderAt(21, 210, 30);
    const auto image = drawFrame([&](EI2D&) { tags(); });
    ASSERT_TRUE(image);
    EXPECT_EQ(tagOf(21).x, 0) << "no tag from 200 ft on";
    const EI2D& layer = *camera->layer2D;
    // The green light of a tag's box; glyph edges differ from place to place, their sum hardly.
    const auto greenOf = [&](int slot) {
        const EI2D::Point2& p = tagOf(slot);
        EXPECT_NE(p.x, 0) << slot;
        long sum = 0;
        for (int y = static_cast<int>(p.y - layer.valueHeight) - 4; y < static_cast<int>(p.y) + 4; ++y)
            for (int x = static_cast<int>(p.x) - 40; x < static_cast<int>(p.x) + 40; ++x) sum += image->pixel(x, y)[1];
        return static_cast<double>(sum);
    };
    // Tags fade evenly from 160 to 200 ft. At 180 ft half is left, (200 - 180) / 40 * 255, which
    // is 127 in whole numbers.
    const double opaque = greenOf(1), faded = greenOf(11);
    EXPECT_GT(opaque, 255 * 20) << "150 ft: a tag in full colour";
    EXPECT_NEAR(faded / opaque, 127.0 / 255, 0.06) << "180 ft: alpha 127";
    // The fade must work on a copy of the colour. The palette entry is shared, so a lowered alpha
    // would carry over to whatever is drawn in it next.
    EXPECT_EQ(layer.colourGreen.alpha, 255) << "the palette keeps its alpha";
}

TEST_F(RiderTagTest, TagsThatWouldCoverEarlierOnesClimbAboveThemAndANewFrameStartsAfresh) {
    riderAt(1, 100, 0);
    riderAt(2, 100, 0, "Bob");
    riderAt(3, 100, 0, "Cy");
    riderAt(4, 100, 40, "Far to the side");
    // riderAt would put this rider about 92 ft ahead to keep the distance at 100. Placed at 100
    // ahead like the others, its tag has the same height on the screen and differs sideways alone.
    frame.riders[4]->position = {40, 0, 100};
    drawFrame([&](EI2D&) { tags(); });
    const float step = camera->layer2D->listHeight;
    ASSERT_NE(tagOf(1).x, 0);
    // Tag positions count down from the top of the screen, so climbing by one line takes
    // listHeight away.
    EXPECT_EQ(tagOf(2).y, tagOf(1).y - step);
    EXPECT_EQ(tagOf(3).y, tagOf(1).y - 2 * step) << "above both";
    EXPECT_EQ(tagOf(4).y, tagOf(1).y) << "a tag clear of the first stays where it is";

    // Even with the labels off the tags have to be run, since that is what clears the positions of
    // the frame before.
    game->PersonalData->PacerLabels = false;
    drawFrame([&](EI2D&) { tags(); });
    EXPECT_EQ(tagOf(1).x, 0) << "the last frame's tags are cleared";
}

TEST(HostPlayerSlot, WithoutASessionNoSlotIsTheHosts) {
    // Tries a negative slot and larger ones as well as the usual range; none of them may pass for
    // the host while no session runs.
    for (const int slot : {-1, 0, 5, 31, 32}) EXPECT_FALSE(IsHostPlayerSlot(slot)) << slot;
}

}  // namespace
}  // namespace mv2::world::testing
