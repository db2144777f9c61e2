/*
 * Builds the water surface's components from a settings file and frees them again. Create reads
 * the file into config, drops what was built before, then runs the build steps, which take their
 * parameters from config. The order of the steps matters: the normal map is made from the
 * heightmap, and the engine is given raw pointers to the heightmap, normal map and grid, which the
 * water object owns. A step returns kReady, kFailed or kMissingCapability; the first result other
 * than kReady stops the build, and Create then releases whatever was already made.
 */
#include "engine/RWWater/water.h"

#include "engine/RWWater/water_file.h"
#include "engine/RWWater/water_math.h"
#include "engine/RWWater/water_report.h"
#include "platform/scene/fs_manager.h"

#include <string>

using mv2::water::WaterFailure;
using mv2::water::WaterNotice;

namespace {

// A wide file name as the file-system manager takes it (UTF-8).
std::string narrowPath(const wchar_t* path) {
    // Each character becomes one to four bytes by size: U+00E9 gives C3 A9, U+20AC gives E2 82 AC
    // and U+1F600 gives F0 9F 98 80.
    std::string out;
    for (; *path; ++path) {
        auto c = static_cast<std::uint32_t>(*path);
        // Surrogates and values above 0x10ffff have no valid UTF-8 form, so each becomes a
        // question mark instead of broken bytes in the name.
        if (c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) c = '?';
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xc0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3f));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xe0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (c & 0x3f));
        } else {
            out += static_cast<char>(0xf0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (c & 0x3f));
        }
    }
    return out;
}

// A wide text as the file's 8-bit characters; a character beyond them matches no key or word.
std::string narrowText(const wchar_t* text) {
    std::string out;
    // Comparing as unsigned sends a negative wchar_t to '?' as well. Characters from 0x80 to 0xff
    // stay single bytes here, unlike in narrowPath, which would make two of them.
    for (; *text; ++text) out += static_cast<std::uint32_t>(*text) < 0x100 ? static_cast<char>(*text) : '?';
    return out;
}

// The default argument is evaluated where failed is called, so the report carries the place of the
// failing build step and not this line. Returning kFailed lets a step report and leave in one
// statement.
int failed(std::string_view why, std::source_location where = std::source_location::current()) {
    WaterFailure(why, where);
    return cWater::kFailed;
}

std::uint32_t opaqueColour(float r, float g, float b) {
    using mv2::water::toByte;
    return 0xff000000u | (static_cast<std::uint32_t>(toByte(static_cast<double>(r) * 255)) << 16) |
           (static_cast<std::uint32_t>(toByte(static_cast<double>(g) * 255)) << 8) |
           toByte(static_cast<double>(b) * 255);
}

}  // namespace

int cWater::ReadConfig(const wchar_t* path) {
    // No path counts as a file that does not open: the result is 0 and the record is untouched.
    if (!path) return 0;
    const std::string name = narrowPath(path);
    const auto file = mv2::scene::FileSystemManager::instance().open(name, mv2::scene::FileMode::Read);
    if (!file) return 0;
    std::string text;
    char buffer[4096];
    // Reading goes on until the text is longer than the limit, not just equal to it. A file of
    // exactly the limit therefore ends on an empty read and draws no notice, while one byte more
    // is noticed below. At most one buffer beyond the limit is held in memory.
    for (std::size_t n; text.size() <= mv2::water::kMaxWaterFileBytes && (n = file->read(buffer, sizeof buffer)) > 0;)
        text.append(buffer, n);
    if (text.size() > mv2::water::kMaxWaterFileBytes) {
        WaterNotice(name + " is longer than " + std::to_string(mv2::water::kMaxWaterFileBytes) +
                    " bytes; the rest is not read");
        // The cut counts bytes and may fall in the middle of a setting.
        text.resize(mv2::water::kMaxWaterFileBytes);
    }
    // The record is reset only now that the file has been read, so settings the file leaves out
    // get their defaults and do not keep values from an earlier file. The type-in-use fields and
    // workingEnvironment lie outside the record and are not reset here.
    config = cWaterConfig{};
    const mv2::water::ConfigTargets targets{config, heightmapTypeInUse, normalmapTypeInUse, geometryTypeInUse,
                                            workingEnvironment};
    mv2::water::ForEachSetting(
        text, [&](std::string_view key, std::string_view value) { mv2::water::ApplyConfigValue(key, value, targets); });
    return 1;
}

// Changes the record and the fields beside it only; no component is rebuilt or told. The next
// ReadConfig that opens its file resets the record, and a value set here goes with it.
void cWater::SetConfigValue(const wchar_t* key, const wchar_t* value) {
    if (!key || !value) return;
    const mv2::water::ConfigTargets targets{config, heightmapTypeInUse, normalmapTypeInUse, geometryTypeInUse,
                                            workingEnvironment};
    mv2::water::ApplyConfigValue(narrowText(key), narrowText(value), targets);
}

// Runs before each build, after a failed one and from the destructor, so it must also work on an
// object that holds nothing. The record and the type-in-use fields keep their values.
void cWater::Release() {
    attachment.reset();
    shaderList.reset();
    // The engine and the normal map borrow the heightmap and the grid: the borrowers go
    // with them, in the same pass, before anything draws again.
    heightmap.reset();
    normalmap.reset();
    grid.reset();
    engine.reset();
    reflectionPass.Release();
    refractionPass.Release();
    depthPass.Release();
}

// Components that were not made are skipped, but all three passes are asked even if the file left
// them disabled. A pass without resources must therefore answer true for the whole reset to
// succeed. After a failure the remaining ones have not been called.
bool cWater::OnResetDevice(mv2::gpu::Device* device) {
    if (engine && !engine->OnResetDevice(device)) return false;
    if (grid && !grid->OnResetDevice(device)) return false;
    if (heightmap && !heightmap->OnResetDevice()) return false;
    if (normalmap && !normalmap->OnResetDevice(device)) return false;
    return reflectionPass.OnResetDevice(device) && refractionPass.OnResetDevice(device) &&
           depthPass.OnResetDevice(device);
}

// The old components are released only once the new file has been read, so a path that does not
// open leaves them in place. From there on the old ones are gone, whatever the build returns.
int cWater::Create(const wchar_t* path, mv2::gpu::Device* device, const mv2::gpu::DeviceCaps* direct3d) {
    const int read = ReadConfig(path);
    if (read != 1) return read;
    Release();
    const int built = build(device, direct3d);
    // A step can fail after storing its component, as the heightmap's format check does, so the
    // clean-up is done here for all steps at once.
    if (built != kReady) Release();
    return built;
}

// A step whose type selects nothing also returns kReady, so later steps must expect the heightmap,
// normal map or grid to be null.
int cWater::build(mv2::gpu::Device* device, const mv2::gpu::DeviceCaps* direct3d) {
    if (const int result = buildHeightmap(device, direct3d); result != kReady) return result;
    if (const int result = buildNormalmap(device, direct3d); result != kReady) return result;
    if (const int result = buildGrid(device); result != kReady) return result;
    if (config.engineType == 0) return kReady;  // no engine, no passes
    if (const int result = buildEngine(device, direct3d); result != kReady) return result;
    return buildPasses(device, direct3d);
}

int cWater::buildHeightmap(mv2::gpu::Device* device, const mv2::gpu::DeviceCaps* direct3d) {
    const cWaterConfig& c = config;
    if (c.heightmapType == mv2::water::kHeightmapFFT) {
        auto fft = std::make_unique<cFFTHeightmap>();
        fft->SetSmoothness(c.fftSmoothness);
        if (!fft->Init(c.heightmapResolution, c.heightmapGridSize, c.windX, c.windZ, c.fftAmplitude))
            return failed("the FFT heightmap cannot be set up");
        // A negative factor means the heightmap keeps the normalization it already has; 0 is
        // passed on like any other value.
        if (c.fftNormalizationFactor >= 0) fft->SetNormalization(c.fftNormalizationFactor);
        heightmap = std::move(fft);
    } else if (c.heightmapType == mv2::water::kHeightmapPerlin) {
        auto perlin = std::make_unique<cPerlinNoiseHeightmap>();
        if (!perlin->Init(c.heightmapResolution, c.perlinPersistence, c.perlinOctaveCount, c.heightmapGridSize,
                          c.perlinSquaredHeight))
            return failed("the Perlin heightmap cannot be set up");
        heightmap = std::move(perlin);
    } else {
        return kReady;
    }
    heightmapTypeInUse = c.heightmapType;
    // The float format matters only when the integer texture format is not chosen. The heightmap
    // is already stored at this point, and Create releases it when the check fails.
    if (!c.integerHeightmapTextureFormat && !heightmap->CheckFloatFormat(direct3d, device)) return kMissingCapability;
    return kReady;
}

int cWater::buildNormalmap(mv2::gpu::Device* device, const mv2::gpu::DeviceCaps* direct3d) {
    if (!heightmap) return kReady;  // a normal map without a heightmap is left out
    const cWaterConfig& c = config;
    if (c.normalmapType == mv2::water::kNormalmapFDRaw) {
        auto raw = std::make_unique<cNormalmapFDRaw>();
        // The normal map keeps to the heightmap it is given here, so the heightmap must not be
        // replaced alone while this object is in use.
        if (!raw->Init(heightmap.get())) return kFailed;
        raw->SetMethod(c.fdGenerationMethod);
        raw->SetAmplitude(c.fdAmplitude);
        normalmap = std::move(raw);
    } else if (c.normalmapType == mv2::water::kNormalmapFDTex) {
        auto tex = std::make_unique<cNormalmapFDTex>();
        if (!tex->CheckDeviceCaps(direct3d, device)) return kMissingCapability;
        // The heightmap's texture is brought up to date first, because Init takes that texture and
        // not the heightmap itself.
        if (!heightmap->UpdateTexture(device)) return kFailed;
        if (!tex->Init(heightmap->GetTexture(), direct3d, device)) return kFailed;
        tex->SetMethod(c.fdGenerationMethod);
        tex->SetAmplitude(c.fdAmplitude);
        normalmap = std::move(tex);
    } else if (c.normalmapType == mv2::water::kNormalmapFFT) {
        // The heightmap that was really built is asked for its type. A file that pairs a Perlin
        // heightmap with the FFT normal map therefore ends in kFailed, and Create releases the
        // heightmap too.
        if (heightmap->GetType() != mv2::water::kHeightmapFFT)
            return failed("the FFT normal map needs the FFT heightmap");
        auto fft = std::make_unique<cNormalmapFFT>();
        if (!fft->Init(heightmap.get())) return kFailed;
        normalmap = std::move(fft);
    } else {
        return kReady;
    }
    normalmapTypeInUse = c.normalmapType;
    return kReady;
}

// Every kind of grid gets the same default UV scale and origin. The grid is stored only after its
// Create succeeded, so a failed one is freed on return and geometryTypeInUse is not written.
int cWater::buildGrid(mv2::gpu::Device* device) {
    const cWaterConfig& c = config;
    const std::pair<float, float> uv{c.defaultUVScaleX, c.defaultUVScaleY};
    const mv2::scene::V3d origin{c.originX, c.originY, c.originZ};
    if (c.geometryType == mv2::water::kGridSimple) {
        auto simple = std::make_unique<cSimpleGrid>();
        if (!simple->Create(c.simpleSizeX, c.simpleSizeZ, c.simpleTessellationX, c.simpleTessellationZ, uv, origin,
                            device))
            return kFailed;
        grid = std::move(simple);
    } else if (c.geometryType == mv2::water::kGridGeomipmap) {
        auto geomipmap = std::make_unique<cGeomipmapGrid>();
        if (!geomipmap->Create(c.geomipmapSizeX, c.geomipmapSizeZ, c.geomipmapPatchesX, c.geomipmapPatchesZ,
                               c.geomipmapLevel0Tessellation, uv, origin, device))
            return kFailed;
        // The falloff distances are not arguments of Create, so they are handed over separately
        // once the grid exists.
        geomipmap->SetHeightFalloff(c.geomipmapHeightFalloff);
        geomipmap->SetLastLevelFalloff(c.geomipmapLastLevelFalloff);
        grid = std::move(geomipmap);
    } else if (c.geometryType == mv2::water::kGridRadial) {
        auto radial = std::make_unique<cRadialGrid>();
        if (!radial->Create(c.radialMaxRadius, c.radialResolution, c.radialFirstRadius, c.radialRadiusOffsetScale,
                            c.radialFirstLevelOffset, uv, origin, device))
            return kFailed;
        radial->SetHeightFalloff(c.radialHeightFalloff);
        grid = std::move(radial);
    } else {
        return kReady;
    }
    geometryTypeInUse = c.geometryType;
    return kReady;
}

int cWater::buildEngine(mv2::gpu::Device* device, const mv2::gpu::DeviceCaps* direct3d) {
    const cWaterConfig& c = config;
    switch (c.engineType) {
        case mv2::water::kEngineFFP: engine = std::make_unique<cWaterEngineFFP>(); break;
        case mv2::water::kEngineSM1: engine = std::make_unique<cWaterEngineSM1>(); break;
        case mv2::water::kEngineSM2: engine = std::make_unique<cWaterEngineSM2>(); break;
        case mv2::water::kEngineSM3: {
            auto sm3 = std::make_unique<cWaterEngineSM3>();
            // Nothing else hands the shader-model-3 engine its height texture.
            sm3->SetHeightmap(heightmap.get());
            engine = std::move(sm3);
            break;
        }
        default: return kReady;
    }
    // The engine is checked before it gets its inputs, so a device that cannot run it gives
    // kMissingCapability and not kFailed.
    if (!engine->CheckDeviceCaps(direct3d, device)) return kMissingCapability;
    // Both pointers may be null when the file selects no grid or normal map. The engine does not
    // own them.
    engine->SetGrid(grid.get());
    engine->SetNormalmap(normalmap.get());
    if (!engine->Init(direct3d, device, c.engineReflectionStrength, c.engineFullReflectionDistance,
                      c.engineGlobalTransparency))
        return kFailed;
    // Depth effects are built for the shader-model-2 and 3 engines only; with the other engines
    // the setting has no effect here and is not an error.
    if ((c.engineType == mv2::water::kEngineSM2 || c.engineType == mv2::water::kEngineSM3) && c.enableDepthEffects) {
        if (!depthPass.CheckDevice(direct3d, device)) return kMissingCapability;
        if (!depthPass.Create(c.depthTextureResolution, direct3d, device)) return kFailed;
    }
    engine->SetDiffuseColor(opaqueColour(c.reflectionDiffuseR, c.reflectionDiffuseG, c.reflectionDiffuseB));
    return kReady;
}

int cWater::buildPasses(mv2::gpu::Device* device, const mv2::gpu::DeviceCaps* direct3d) {
    const cWaterConfig& c = config;
    // For the reflection pass a failed Create also counts as kMissingCapability. The refraction
    // pass below keeps the two cases apart.
    if (c.enableReflection &&
        (!reflectionPass.CheckDevice(direct3d, device) ||
         !reflectionPass.Create(c.reflectionResolution, c.reflectionPlaneHeight, direct3d, device)))
        return kMissingCapability;
    if (c.enableRefraction) {
        if (!refractionPass.CheckDevice(direct3d, device)) return kMissingCapability;
        if (!refractionPass.Create(c.refractionResolution, direct3d, device)) return kFailed;
    }
    return kReady;
}
