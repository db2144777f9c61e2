#include "engine/core/form/ride_places.h"

namespace mv2::core {

std::array<int32_t, kRideSlots> RankRiders(const std::array<std::optional<float>, kRideSlots>& distances, int* leader) {
    std::array<int32_t, kRideSlots> places{};
    if (leader) *leader = -1;
    int ranked = 0;
    for (int i = 0; i < kRideSlots; ++i) {
        if (!distances[i]) continue;
        // A rider with nobody ranked behind it among those before it comes after them
        // all: the next place, not its slot number (empty slots leave no gaps).
        int place = ranked + 1;
        for (int j = 0; j < i; ++j)
            if (distances[j] && *distances[j] < *distances[i] && places[j] < place) place = places[j];
        for (int j = 0; j < i; ++j)
            if (distances[j] && places[j] >= place) ++places[j];
        places[i] = place;
        ++ranked;
        if (place == 1 && leader) *leader = i;
    }
    return places;
}

}  // namespace mv2::core
