// Ride-history files (".m2p": the recorded rides that pacers replay).
#include "engine/core/ride_history.h"
#include "fuzz/fuzz_target.h"
#include "platform/scene/matrix.h"

#include <filesystem>
#include <fstream>
#include <iterator>

// Loads the input as a recorded ride through a scratch file, since the history loads from a path,
// then replays it at a run of times. The seeds go the other way: a short ride is built in memory,
// saved, and its bytes read back.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = mv2::fuzz::writeScratchFile("ride.m2p", std::span(data, size));
    EIHistory history;
    if (history.Load(path)) {
        mv2::scene::Matrix matrix = mv2::scene::Matrix::identity();
        float speed = 0, step = 0;
        int32_t heartRate = 0, cadence = 0, power = 0;
        // Thirteen times, -1 to 29 in steps of 2.5, so one of them is negative.
        for (float t = -1; t < 30; t += 2.5f)
            history.GetStateAtTime(0, true, t, matrix, speed, step, &heartRate, &cadence, &power);
    }
    return 0;
}

std::vector<mv2::fuzz::Bytes> mv2::fuzz::seeds() {
    std::vector<Bytes> seeds;
    for (int32_t freeSteering : {0, 1}) {
        EIHistory ride;
        mv2::scene::Matrix placement = mv2::scene::Matrix::identity();
        for (int i = 0; i < 6; ++i) {
            placement.pos = {i * 10.0f, 0.5f * i, 2.0f};
            ride.AddSample(placement, 0, 15.0f + i, i * 0.5f, 120 + i, 85, 200 + i, 1.5f, 400 + i);
        }
        const std::string path = scratchFolder() + "/seed.m2p";
        ride.Save(path, 60.0f, 3.0f, freeSteering);
        std::ifstream in(path, std::ios::binary);
        // Both passes save to the same path, so the bytes must be taken before the next pass
        // overwrites them.
        seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return seeds;
}
