/*
 * Checks how a traffic path is read from an ASE shape, how distances along it become positions,
 * and how the vehicles on it are kept in order. The ring is a circle of linked nodes sorted by
 * travelled distance, entered through ringHead. InsertVehicle returns a node that the caller must
 * store in the vehicle's ringNode; after that, UpdatePathOrder corrects the order by one swap a
 * call, and RemoveVehicle or the vehicle's destructor takes the node out.
 */
#include "engine/riders/tests/traffic_fixture.h"
#include "engine/riders/traffic_vehicle.h"

#include <algorithm>
#include <fstream>

namespace mv2::riders::testing {
namespace {

class TrafficPath : public TrafficTest {};

TEST_F(TrafficPath, AnAseShapeGivesAFlatSplineWithoutItsClosingPoint) {
    const auto file = root.path() / "shape.ase";
    {
        // The block closes the stream, so the text is on disk before the loader opens the file.
        std::ofstream out(file);
        out << "*SHAPEOBJECT {\n"
               "\t\t*TM_POS 10.0\t20.0\t5.0\n"
               "\t\t*TM_POS 30.0\t20.0\t8.0\n"
               "\t\t*TM_POS bad\t20.0\t8.0\n"  // not a point: passed over
               "\t\t*TM_POS 30.0\t-40.0\t9.0\n"
               "\t\t*TM_POS 10.0\t20.0\t5.0\n"
               "}\n";
    }
    auto spline = EIPath::LoadSplineFromASE(file.string(), true);
    ASSERT_TRUE(spline);
    ASSERT_EQ(spline->numControlPoints(), 3) << "four points, the last one left out";
    // The file's third number is the height and its second is z with the sign turned, so 10, 20, 5
    // becomes (10, 5, -20).
    EXPECT_EQ(*spline->controlPoint(0), (V3d{10, 5, -20}));
    EXPECT_EQ(*spline->controlPoint(2), (V3d{30, 5, 40})) << "every point at the first one's height";

    // Leaving out the closing point takes two points down to one.
    writeAse(root.path() / "two.ase", {{0, 0, 0}, {0, 0, 10}});
    EXPECT_FALSE(EIPath::LoadSplineFromASE((root.path() / "two.ase").string(), true)) << "one point is no spline";
    EXPECT_FALSE(EIPath::LoadSplineFromASE((root.path() / "none.ase").string(), true));
}

TEST_F(TrafficPath, SectorFlagsChooseHowManySplinesThePathBuilds) {
    writeAse(root.path() / "p.ase", circlePoints(100, 8));
    std::string hundredAndTwenty;
    // Builds "1,1,1,..." without a leading comma. The string must outlive the table below, which
    // keeps a bare pointer to its text.
    for (int i = 0; i < 120; ++i) hundredAndTwenty += i ? ",1" : "1";
    const struct {
        const char* name;
        const char* list;
        int sectorIndex;
        std::size_t splines;
        std::vector<int> flagged;
        long flagCount;
    } cases[] = {
        {"a list flags its non-zero entries", "0,1,0,2", 5, 2, {1, 3}, 2},
        {"a list of zeros builds one spline", "0,0,0", 5, 1, {}, 0},
        {"no list flags the path's own sector", nullptr, 5, 1, {5}, 1},
        {"only the first 100 entries count", hundredAndTwenty.c_str(), 0, 100, {0, 99}, 100},
    };
    // The path gets one spline for each flagged sector, but at least one. A list replaces the
    // sector index: the first case has index 5, yet just entries 1 and 3 are flagged. Entry 3 is
    // written as 2 and still stored as 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto path = EIPath::Create(&device, "p.ase", nullptr, c.list, nullptr, c.sectorIndex, true);
        ASSERT_TRUE(path);
        EXPECT_TRUE(path->valid);
        EXPECT_EQ(path->splines.size(), c.splines);
        EXPECT_EQ(path->spline, path->splines.front().get());
        for (int flagged : c.flagged) EXPECT_EQ(path->sectorFlags[static_cast<std::size_t>(flagged)], 1);
        EXPECT_EQ(std::count(path->sectorFlags.begin(), path->sectorFlags.end(), 1), c.flagCount);
    }
    EXPECT_FALSE(EIPath::Create(&device, "missing.ase", nullptr, nullptr, nullptr, 0, true));
}

TEST_F(TrafficPath, PositionsWrapByWholeLengthsAndTakeTheFramesHeight) {
    auto path = makePath(straightPoints(200), false);
    ASSERT_TRUE(path);
    path->length = 200;
    auto frame = scene::Frame::create();
    frame->matrix().pos.y = 7;
    const V3d end = *path->spline->findPosition(scene::SplinePath::Smooth, 1);
    const V3d at50 = *path->spline->findPosition(scene::SplinePath::Smooth, 0.25f);
    // With a length of 200, 650 loses three lengths and -150 gains one; both give 50, a fraction
    // of 0.25. The last case is compared with its own result, so it checks that the call returns
    // and gives no NaN. Taking 200 off 1e30 again and again would never end, as a float that large
    // does not change by so little.
    const struct {
        const char* name;
        float distance;
        V3d expected;
    } cases[] = {
        {"the length itself is the end, not the start", 200, {end.x, 7, end.z}},
        {"whole lengths come off", 650, {at50.x, 7, at50.z}},
        {"a negative distance gains one length", -150, {at50.x, 7, at50.z}},
        {"a huge distance costs no loop", 1e30f, path->GetPositionAt(1e30f, frame.get())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const V3d p = path->GetPositionAt(c.distance, frame.get());
        EXPECT_NEAR(p.x, c.expected.x, 1e-3f);
        EXPECT_EQ(p.y, c.expected.y);
        EXPECT_NEAR(p.z, c.expected.z, 1e-2f);
    }
    // Just one length is added to a negative distance: -450 becomes -250, still before the start,
    // and the result is the origin.
    EXPECT_EQ(path->GetPositionAt(-450, frame.get()), V3d{}) << "an open path has nothing before its start";
    // A zero length also gives the origin, so it must be caught before any division by it.
    path->length = 0;
    EXPECT_EQ(path->GetPositionAt(50, frame.get()), V3d{});
}

// Vehicles that are only entries of the ring: their path distances order it.
class TrafficRing : public TrafficPath {
protected:
    EIVehicle& vehicle(float distance) {
        vehicles.push_back(std::make_unique<EIVehicle>(nullptr, "", nullptr, "", path.get(), true));
        vehicles.back()->pathDistance = vehicles.back()->travelledDistance = distance;
        return *vehicles.back();
    }
    std::vector<float> order() const {
        std::vector<float> distances;
        const TrafficRingNode* node = path->ringHead;
        // The last node links back to the head, so the walk is bounded by the ring's size; the
        // null test covers an empty ring.
        for (int i = 0; node && i < path->RingSize(); ++i, node = node->next)
            distances.push_back(node->vehicle->travelledDistance);
        return distances;
    }
    void SetUp() override {
        path = makePath(circlePoints(200, 8));
        ASSERT_TRUE(path);
        // A round length in place of the spline's own makes wrapped distances easy to read.
        path->length = 1000;
    }
    // Declared before the vehicles and so destroyed after them, because a vehicle that goes still
    // unlinks itself from this path's ring.
    std::unique_ptr<EIPath> path;
    std::vector<std::unique_ptr<EIVehicle>> vehicles;
};

TEST_F(TrafficRing, VehiclesGoInFrontOfTheFirstThatIsNotNearerAndLeaveFromAnyPlace) {
    for (float d : {300.0f, 100.0f, 500.0f, 300.0f, 1200.0f}) {
        EIVehicle& v = vehicle(d);
        v.ringNode = path->InsertVehicle(&v, d);
        v.pathDistance = d;
    }
    // The second 300 goes in front of the first one. 1200 comes last because the order uses the
    // whole distance; by its wrapped value of 200 it would stand after 100.
    EXPECT_EQ(order(), (std::vector<float>{100, 300, 300, 500, 1200}));
    EXPECT_FLOAT_EQ(vehicles[4]->ringNode->wrappedDistance, 200) << "entries keep a wrapped distance";

    path->RemoveVehicle(vehicles[1].get());  // the head
    EXPECT_EQ(order(), (std::vector<float>{300, 300, 500, 1200}));
    EXPECT_FALSE(vehicles[1]->ringNode);
    vehicles.erase(vehicles.begin() + 2);  // a vehicle that goes leaves the ring
    EXPECT_EQ(order(), (std::vector<float>{300, 300, 1200}));
    // Vehicle 1 has already left and has no node, so removing it again must do nothing.
    for (const auto& v : vehicles) path->RemoveVehicle(v.get());
    EXPECT_EQ(path->ringHead, nullptr);
    EXPECT_EQ(path->RingSize(), 0);
}

TEST_F(TrafficRing, OrderStepsSwapNeighboursAndMoveTheHead) {
    EIVehicle& a = vehicle(100);
    EIVehicle& b = vehicle(200);
    EIVehicle& c = vehicle(300);
    for (EIVehicle* v : {&a, &b, &c}) v->ringNode = path->InsertVehicle(v, v->travelledDistance);

    a.travelledDistance = 250;  // overtakes b
    // A vehicle is compared with the one after it and they swap if it is further on: 250 against
    // 200 here. For the last vehicle the next one is the head, and there they swap if it has
    // fallen behind.
    a.UpdatePathOrder();
    EXPECT_EQ(order(), (std::vector<float>{200, 250, 300})) << "the head's place goes to the vehicle behind";
    c.travelledDistance = 150;  // the last one falls behind the head
    // c at 150 is behind the head at 200, so the two change places and b goes from first to last,
    // past a at 250. The order is then wrong until a's own call swaps it with b.
    c.UpdatePathOrder();
    EXPECT_EQ(order(), (std::vector<float>{150, 250, 200}));
    b.UpdatePathOrder();  // 200 is last and not behind the head: it stays
    a.UpdatePathOrder();
    EXPECT_EQ(order(), (std::vector<float>{150, 200, 250}));

    // Two vehicles: only the head changes.
    path->RemoveVehicle(&c);
    // In a ring of two each node is the other's neighbour on both sides, so a swap leaves the
    // links as they are and moves ringHead alone.
    b.travelledDistance = 400;
    a.UpdatePathOrder();
    b.UpdatePathOrder();
    EXPECT_EQ(order(), (std::vector<float>{250, 400}));
    a.travelledDistance = 500;
    a.UpdatePathOrder();
    EXPECT_EQ(order(), (std::vector<float>{400, 500}));
}

}  // namespace
}  // namespace mv2::riders::testing
