#pragma once

#include <string>

namespace mv2::mainapp::testing {

// Three rowing courses (the second with two further paths, the third without a
// world file) in the working folder.
inline constexpr const char* kRowCourses = R"([Row Courses]
RW2-001=Lake
RW2-002=River
RW2-003=Harbour

[RW2-001]
BSP=courses\rw2-001\lake.bsp
TexturePath=courses\rw2-001\textures\
HorizonTextures=sky01
Spline=courses\rw2-001\main.spl
Length=10560
CharStyle=200

[RW2-002]
BSP=courses/rw2-002/river.bsp
TexturePath=courses\rw2-002\textures\
HorizonTextures=sky02
Spline=courses\rw2-002\main.spl
Length=26400
CharStyle=201
Motorcycle=1
NumAltPaths=2
AltPathName01=Canal
AltPathSpline01=canal.spl
AltPathName02=Weir
AltPathSpline02=weir.spl

[RW2-003]
TexturePath=courses\rw2-003\textures\
HorizonTextures=sky03
Spline=courses\rw2-003\main.spl
Length=5280
CharStyle=200
)";

inline constexpr const char* kRowKey = "SOFTWARE\\Trelvan\\Movantris2Row\\";
inline const std::string kAnnaKey = std::string(kRowKey) + "Anna\\";

}  // namespace mv2::mainapp::testing
