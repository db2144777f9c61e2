/*
 * Ties a physics body to the vehicle model it stands for. AttachCarBodyData hangs a heap record on
 * the body and installs two callbacks that find it again through the body's user data: one moves
 * the model's frame once followsBody is set, the other frees the record when the body goes.
 */
#include "engine/riders/car_body_data.h"

#include "engine/riders/crash_physics.h"
#include "platform/physics/body.h"
#include "platform/scene/clump.h"
#include "platform/scene/frame.h"

#include <memory>

namespace mv2::riders {
namespace {

void carBodyDestructorCB(physics::Body& body) {
    auto* data = static_cast<CarBodyData*>(body.userData());
    // The holder's pointer is cleared only while it still names this body, so one already pointing
    // at a replacement survives.
    if (data && data->owner && *data->owner == &body) *data->owner = nullptr;
    delete data;
    body.setUserData(nullptr);
}

// The model's frame takes the body's matrix, moved back by the hull centre turned by it.
void carBodyTransformCB(physics::Body& body, const physics::Matrix& matrix) {
    const CarBodyData* data = CarBodyDataOf(body);
    if (!data || !data->followsBody || !data->model || !data->model->frame()) return;
    scene::Frame& frame = *data->model->frame();
    MatrixFromPhysics(matrix, frame.matrix());
    // With the body unturned at y = 5 and a hull centre at y = 2, the frame lands at y = 3.
    frame.matrix().pos -= matrix.rotate(data->hullCentre);
    frame.updateObjects();
}

}  // namespace

CarBodyData& AttachCarBodyData(physics::Body& body, scene::Clump* model, scene::V3d hullCentre, physics::Body** owner) {
    auto data = std::make_unique<CarBodyData>();
    data->model = model;
    data->hullCentre = hullCentre;
    data->owner = owner;
    CarBodyData& record = *data;
    body.setUserData(data.release());
    body.setDestructorCallback(carBodyDestructorCB);
    body.setTransformCallback(carBodyTransformCB);
    return record;
}

CarBodyData* CarBodyDataOf(const physics::Body& body) { return static_cast<CarBodyData*>(body.userData()); }

}  // namespace mv2::riders
