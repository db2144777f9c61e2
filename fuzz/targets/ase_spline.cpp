// Shapes of a modelling program's ASE export that traffic paths are made from: the
// spline of their "*TM_POS" points, open and closed.
#include "engine/riders/traffic_path.h"
#include "fuzz/fuzz_target.h"
#include "tools/coursegen/course_traffic.h"

#include <filesystem>
#include <fstream>
#include <iterator>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file = mv2::fuzz::writeScratchFile("Traffic01.ase", std::span(data, size));
    EIPath::LoadSplineFromASE(file, true);
    EIPath::LoadSplineFromASE(file, false);
    return 0;
}

std::vector<mv2::fuzz::Bytes> mv2::fuzz::seeds() {
    // coursegen's traffic path along the sample course's road, written into the course's folder.
    const std::string dataFolder = scratchFolder() + "/seed-data";
    std::filesystem::create_directories(dataFolder + "/Courses/BK2-001");
    if (!mv2::coursegen::writeCourseTraffic(dataFolder, "BK2-001", false).ok) return {};
    std::ifstream in(dataFolder + "/Courses/BK2-001/Traffic01.ase", std::ios::binary);
    return {Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
            bytesOf("*SHAPEOBJECT {\n\t*TM_POS 1.0\t2.0\t3.0\n\t*TM_POS 10.0\t2.0\t3.0\n\t*TM_POS 10.0\t12.0\t3.0\n"
                    "\t*TM_POS 1.0\t2.0\t3.0\n}\n")};
}
