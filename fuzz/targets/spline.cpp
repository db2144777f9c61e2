// Course splines.
#include "platform/scene/spline.h"
#include "fuzz/scene_seeds.h"
#include "tools/coursegen/terrain.h"

// Reads a spline from the input in memory and, if one results, looks up its smooth path at 0.5, so
// evaluation runs on loaded data too.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mv2::scene::MemoryReadStream stream(std::span(data, size));
    if (auto spline = mv2::scene::Spline::streamRead(stream))
        spline->findPosition(mv2::scene::SplinePath::Smooth, 0.5f);
    return 0;
}

std::vector<mv2::fuzz::Bytes> mv2::fuzz::seeds() {
    // Both seeds come from this spline, one written directly, one through its stored form.
    const auto loop = coursegen::courseSpline();
    return {written([&](auto& s) { return loop->streamWrite(s); }),
            written([&](auto& s) { return coursegen::storedCourseSpline(*loop)->streamWrite(s); })};
}
