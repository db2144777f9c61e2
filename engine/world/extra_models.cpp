#include "engine/world/extra_models.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace mv2::world {

std::vector<ExtraModelRecord> ReadExtraModelRecords(scene::Stream& stream) {
    std::vector<ExtraModelRecord> records;
    std::array<char, kExtraNameSize> name{};
    while (stream.readExact(name.data(), name.size())) {
        const auto x = stream.readReal();
        const auto y = stream.readReal();
        const auto z = stream.readReal();
        if (!x || !y || !z) break;
        if (!std::isfinite(*x) || !std::isfinite(*y) || !std::isfinite(*z)) continue;
        // The name ends at its first zero byte; a name that fills the field has none.
        const auto nameEnd = std::find(name.begin(), name.end(), '\0');
        records.push_back({std::string(name.begin(), nameEnd), *x, *y, *z});
    }
    return records;
}

}  // namespace mv2::world
