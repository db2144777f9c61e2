#include "engine/riders/camera_control_rider.h"
#include "engine/riders/tests/bike_fixture.h"

#include <gtest/gtest.h>

namespace mv2::riders {
namespace {

// The camera's view tables are keyed by the numbers of the vehicle kinds and control
// modes, so the rider must hand them over as those numbers.
TEST(BikeCameraRider, TheCameraSeesTheRidersKindModeAndCrash) {
    testing::FakeBikeServices services;
    testing::EmptyBikeRecords records;
    auto shell = records.make(2, 201, 1, 3);
    shell->controlMode = BikeControlMode::Pacer;
    BikeCameraRider rider(*shell);
    EXPECT_EQ(rider.VehicleKind(), 202);
    EXPECT_EQ(rider.ControlMode(), 4);
    EXPECT_FALSE(rider.Crashed());
    shell->crashed = true;
    EXPECT_TRUE(rider.Crashed());
    EXPECT_EQ(rider.GetCameraTarget(1), nullptr) << "a rider without models gives no frame";
}

}  // namespace
}  // namespace mv2::riders
