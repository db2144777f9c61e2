// Performance files of the earlier version (".mvp"), read for conversion.
#include "engine/core/old_performance_conversion.h"
#include "engine/core/ride_history.h"
#include "fuzz/fuzz_target.h"
#include "platform/scene/chunk.h"
#include "platform/scene/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = mv2::fuzz::writeScratchFile("ride.mvp", std::span(data, size));
    EIHistory history;
    mv2::core::ReadOldPerformanceFile(path, history);
    return 0;
}

std::vector<mv2::fuzz::Bytes> mv2::fuzz::seeds() {
    using namespace mv2::scene;
    // The earlier layout: version, (from 3.0) free steering and total time, then per
    // sample time, speed, heart rate, cadence, power, grade, (from 3.0) altitude and
    // the sample's placement chunk.
    std::vector<Bytes> seeds;
    for (float version : {3.0f, 2.5f}) {
        MemoryWriteStream out;
        const bool withAltitude = version >= 3.0f;
        out.writeReal(version);
        if (withAltitude) out.writeI32(0) && out.writeReal(1800.0f);
        for (int i = 0; i < 3; ++i) {
            out.writeReal(i * 0.5f) && out.writeReal(12.5f + i) && out.writeI32(120 + i) && out.writeI32(85) &&
                out.writeI32(190 + i) && out.writeReal(1.5f);
            if (withAltitude) out.writeI32(410 + i);
            writeMatrixChunk(out, Matrix::identity());
        }
        seeds.push_back(out.take());
    }
    return seeds;
}
