#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The settings of a course's water, as its water file gives them: 88 values in a flat
// record, zeroed before each file is read so that every absent key reads 0, 0.0 or
// false. The components' GetDescription operations fill records of the same layout
// with their own values. Each field names, after it, the key of the file that sets it
// (keys compare without regard to case).
struct cWaterConfig {
    int heightmapType = 0;                       // "heightmap type": "fft" 100, "perlin" 101
    int normalmapType = 0;                       // "normalmap type": "fft" 201, "fdraw" 202, "fdtex" 203
    int geometryType = 0;                        // "geometry type": "simple" 301, "radial" 302, "geomipmap" 303
    int engineType = 0;                          // "engine type": "ffp" 404, "sm1" 401, "sm2" 402, "sm3" 403
    bool integerHeightmapTextureFormat = false;  // "integer heightmap texture format"
    int heightmapResolution = 0;                 // "heightmap resolution"
    int heightmapGridSize = 0;                   // "heightmap grid size"
    float heightmapUpdateCoef = 0;               // "heightmap update coef"
    int perlinOctaveCount = 0;                   // "perlin octave count"
    bool perlinSquaredHeight = false;            // "perlin squared height"
    float perlinPersistence = 0;                 // "perlin heightmap persistence"
    float windX = 0;                             // "wind .x"
    float windZ = 0;                             // "wind .z"
    float fftAmplitude = 0;                      // "fft heightmap amplitude"
    float fftNormalizationFactor = 0;            // "fft heightmap normalization factor"
    float fftSmoothness = 0;                     // "fft heightmap smoothnes"
    int fdGenerationMethod = 0;                  // "fd normalmap generation method"
    float fdAmplitude = 0;                       // "fd normalmap amplitude"
    bool extrudeGeometry = false;                // "extrude geometry"
    float extrusionStrength = 0;                 // "geometry extrusion strength"
    float extrusionUVScaleX = 0;                 // "geometry uv scale on extrusion .x"
    float extrusionUVScaleY = 0;                 // "geometry uv scale on extrusion .y"
    float defaultUVScaleX = 0;                   // "geometry default uv scale .x"
    float defaultUVScaleY = 0;                   // "geometry default uv scale .y"
    float originX = 0;                           // "geometry origin .x"
    float originY = 0;                           // "geometry origin .y" (the water level)
    float originZ = 0;                           // "geometry origin .z"
    float radialMaxRadius = 0;                   // "radial grid max grid radius"
    int radialResolution = 0;                    // "radial grid resolution"
    float radialFirstRadius = 0;                 // "radial grid first radius"
    float radialRadiusOffsetScale = 0;           // "radial grid radius offset scale"
    float radialFirstLevelOffset = 0;            // "radial grid first level offset"
    float radialHeightFalloff = 0;               // "radial grid height fallof distance"
    float simpleSizeX = 0;                       // "simple grid size .x"
    float simpleSizeZ = 0;                       // "simple grid size .z"
    int simpleTessellationX = 0;                 // "simple grid tesselation .x"
    int simpleTessellationZ = 0;                 // "simple grid tesselation .z"
    float geomipmapSizeX = 0;                    // "geomipmap grid size .x"
    float geomipmapSizeZ = 0;                    // "geomipmap grid size .z"
    int geomipmapPatchesX = 0;                   // "geomipmap grid x axes patch count"
    int geomipmapPatchesZ = 0;                   // "geomipmap grid z axes patch count"
    float geomipmapLastLevelFalloff = 0;         // "geomipmap grid last level fallof distance"
    float geomipmapHeightFalloff = 0;            // "geomipmap grid height fallof distance"
    int geomipmapLevel0Tessellation = 0;         // "geomipmap grid level 0 tesselation"
    bool enableReflection = false;               // "enable reflection"
    int reflectionResolution = 0;                // "reflection resolution"
    float reflectionPlaneHeight = 0;             // "reflection plane height"
    float reflectionClipPlaneHeight = 0;         // "reflection clip plane height" (stored only)
    bool enableRefraction = false;               // "enable refraction"
    int refractionResolution = 0;                // "refraction resolution"
    float refractionClipPlaneHeight = 0;         // "refraction clip plane height"
    bool enableDepthEffects = false;             // "enable depth effects"
    int depthTextureResolution = 0;              // "depth texture resolution"
    float depthPlaneHeight = 0;                  // "depth plane heigh"
    float depthClipPlaneHeight = 0;              // "depth clip plane height"
    float depthLimit = 0;                        // "depth limit"
    float shoreTransparency = 0;                 // "shore transparency"
    float shoreFoamScale = 0;                    // "shore foam scale"
    float engineReflectionStrength = 0;          // "engine reflection strength"
    float engineFullReflectionDistance = 0;      // "engine full reflection distance"
    float engineGlobalTransparency = 0;          // "engine global transparency"
    float reflectionDiffuseR = 0;                // "engine reflection diffuse color .r"
    float reflectionDiffuseG = 0;                // "engine reflection diffuse color .g"
    float reflectionDiffuseB = 0;                // "engine reflection diffuse color .b"
    float refractionDiffuseR = 0;                // "engine refraction diffuse color .r"
    float refractionDiffuseG = 0;                // "engine refraction diffuse color .g"
    float refractionDiffuseB = 0;                // "engine refraction diffuse color .b"
    bool enableFoam = false;                     // "enable foam rendering" (stored only)
    float foamStartHeight = 0;                   // "foam start height" (stored only)
    float foamScale = 0;                         // "foam scale" (stored only)
    float foamTiling = 0;                        // "foam tiling" (stored only)
    float foamDistortion = 0;                    // "foam distortion" (stored only)
    float foamTranslation = 0;                   // "foam translation" (stored only)
    float maxFoamDistance = 0;                   // "max foam distance" (stored only)
    bool enableSunlight = false;                 // "enable sunlight reflection"
    float sunlightR = 0;                         // "sunlight color .r"
    float sunlightG = 0;                         // "sunlight color .g"
    float sunlightB = 0;                         // "sunlight color .b"
    float sunlightArea = 0;                      // "sunlight area"
    float sunlightPower = 0;                     // "sunlight power"
    float sunlightX = 0;                         // "sunlight position .x"
    float sunlightY = 0;                         // "sunlight position .y"
    float sunlightZ = 0;                         // "sunlight position .z"
    bool enableGpuExtrusion = false;             // "enable GPU vertex extrusion" (stored only)
    float gpuHeightFalloff = 0;                  // "GPU vertex height fallof distance" (stored only)
    float gpuExtrusionStrength = 0;              // "GPU vertex extrusion strength" (stored only)
    float gpuUVScaleX = 0;                       // "GPU vertex UV scale on extrusion .x" (stored only)
    float gpuUVScaleY = 0;                       // "GPU vertex UV scale on extrusion .y" (stored only)

    friend bool operator==(const cWaterConfig&, const cWaterConfig&) = default;
};

namespace mv2::water {

// The largest values the file may give where a value sizes memory or a render target;
// a larger one is refused with a line, like any value that cannot be used.
constexpr int kMaxHeightmapResolution = 1024;
constexpr int kMaxTargetResolution = 4096;
constexpr int kMaxGridTessellation = 255;  // (255 + 1)^2 vertices fill 16-bit indices
constexpr int kMaxRadialResolution = 65535;
constexpr int kMaxGeomipmapPatches = 256;  // per axis

// What a key of the file sets besides the record: the three selectors of heightmap,
// normal map and geometry also write the water object's types in use, and "working
// environment" writes only the object's working-environment value.
struct ConfigTargets {
    cWaterConfig& config;
    int& heightmapTypeInUse;
    int& normalmapTypeInUse;
    int& geometryTypeInUse;
    int& workingEnvironment;
};

// Applies one key and its value (8-bit text as the file holds it). A key that is none
// of the 89 changes nothing; so does a value that cannot be used (a selector word that
// is not one of its words, a number that does not parse, does not fit or lies outside
// the bounds above, a real that is not finite), which is reported with its key.
// Integers read as decimal numbers after leading blanks and a sign, up to the first
// non-digit; flags are such an integer tested for non-zero; reals are decimal numbers
// after leading blanks; selector words compare without regard to case and whole
// (trailing blanks make them fail).
void ApplyConfigValue(std::string_view key, std::string_view value, const ConfigTargets& targets);

// The text of a water file that sets every one of the record's 88 values: a line
// "[key]=value" each, in record order (selectors by their word, none for 0; flags 0 or
// 1; reals to nine significant digits), which reads back as the same record.
std::string FormatWaterFile(const cWaterConfig& config);

}  // namespace mv2::water
