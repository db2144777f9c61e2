// Water files of courses: the line scanner and the conversion of every key's value.
#include "engine/RWWater/water.h"
#include "engine/RWWater/water_report.h"
#include "fuzz/fuzz_target.h"

// Writes the input to a scratch file and has a fresh water object read it as its configuration,
// with reports silenced. The seeds are two formatted configurations and one handwritten text of
// awkward lines.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The lines about bad values would flood the fuzzer's output.
    static const bool quiet = (mv2::water::setReportSink([](const std::string&) {}), true);
    (void)quiet;
    const std::string path = mv2::fuzz::writeScratchFile("water.txt", std::span(data, size));
    // Widens the path char by char, which suits a plain ASCII path.
    const std::wstring wide(path.begin(), path.end());
    cWater water;
    water.ReadConfig(wide.c_str());
    return 0;
}

std::vector<mv2::fuzz::Bytes> mv2::fuzz::seeds() {
    std::vector<Bytes> seeds;
    cWaterConfig config;
    config.heightmapType = 100, config.normalmapType = 201, config.geometryType = 303, config.engineType = 402;
    config.heightmapResolution = 64, config.windX = 3.5f, config.enableReflection = true;
    seeds.push_back(bytesOf(mv2::water::FormatWaterFile(config)));
    // The same config is reused, so the resolution of 64, the wind and the reflection carry over
    // into the second seed.
    config.heightmapType = 101, config.normalmapType = 203, config.geometryType = 302, config.engineType = 403;
    config.enableDepthEffects = true, config.depthLimit = 50;
    seeds.push_back(bytesOf(mv2::water::FormatWaterFile(config)));
    // Empty and missing keys or values, nan, and a number too large for 32 bits.
    seeds.push_back(
        bytesOf("[engine type]=sm2\r\n[heightmap type]= fft\n[a]b=1\n[]=1\n[key]\n[wind .x]=nan\n"
                "[working environment]=ffp\n[simple grid tesselation .x]=99999999999\n"));
    return seeds;
}
