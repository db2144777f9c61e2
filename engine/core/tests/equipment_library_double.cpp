/*
 * Answers GetEquipmentID with the index it was given and records the arguments and the number of
 * calls in one state shared by the whole program.
 */
#include "engine/core/tests/equipment_library_double.h"

#include "Ergolink/Ergolink.h"

namespace mv2::core::testing {

EquipmentLibraryDouble& equipmentLibraryDouble() {
    static EquipmentLibraryDouble state;
    return state;
}

}  // namespace mv2::core::testing

int GetEquipmentID(int sport, int index) {
    auto& state = mv2::core::testing::equipmentLibraryDouble();
    state.lastSport = sport;
    state.lastIndex = index;
    ++state.calls;
    return index;
}
