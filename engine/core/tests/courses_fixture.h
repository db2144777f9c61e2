#pragma once

#include "engine/core/debug_log.h"
#include "engine/core/tests/settings_test_support.h"
#include "engine/core/working_folder.h"

#include <fstream>
#include <sstream>

namespace mv2::core::testing {

// Two bike courses (the second without its world file and horizon), one rowing
// course, one character style and one vehicle style; alternative paths and
// traffic splines numbered with gaps.
inline constexpr const char* kCoursesTxt = R"([Bike Courses]
BK2-001=Alpine Loop
BK2-002=Harbour Sprint

[Row Courses]
RW2-001=Lake

[BK2-001]
BSP=courses\bk2-001\alpine.bsp
TexturePath=courses\bk2-001\textures\
HorizonTextures=sky01
HorizonYOffset=12.5
Spline=courses\bk2-001\main.spl
Length=52800.0
StartAlt=1200
LoopedSpline=1
SunRed=200
SunXRot=45
BillboardsOnLeft=0
Sectors=1
WarmupSpline=warm.spl
RepSpline=rep.spl
WarmupLength=1000
RepLength=2000
NumMapRowsCols=4
DustRed=120
CharStyle=3
CharWave=pedal.wav
Motorcycle=1
UseCameraLocation=1
CameraLocationDFF=cams.dff
ChaseCam01RightOffset=12
ImpactWave=impact.wav
NumCrashWaves=2
CrashWave1=crash1.wav
CrashWave2=crash2.wav
NumAmbientWaves=1
AmbientWave1=birds.wav
NumPosWaves=1
PosSound01=bell.wav
PosSound01-X=10.5
PosSound01-Y=2
PosSound01-Z=-3
PosSound01MinDist=5
PosSound01MaxDist=50
NumAltPaths=2
AltPathName01=Short cut
AltPathSpline01=short.spl
AltPathLength01=20000
AltPathNumSectors01=3
AltPathSectors01=1 2 3
AltPathName02=Hill
AltPathSpline02=hill.spl
ReverseOffset01=0.5 3
ReverseOffset02=1.0 -2
NumVSplines=2
VSpline00=traffic0.spl
VSplineLength00=500
VSpline05=traffic5.spl
VSplineLanes05=2
VSplineDensityPercent05=40
AltNumVSplines=2
AltVSpline01=alt1.spl
AltVSplineSectorIndex01=4
VSplineDensityPercent01=70
AltNumVehicles=3
AltVehicleStyle=7
VehicleStyle=7
RefractTerrain=1

[CharStyle0003]
NumCharDFFs=4
CharTexPath=chars\
CharDFFFemale=female.dff
CharDFFMale=male.dff
NumVehicleDFFs=2
VehicleTexPath=bikes\
NumVehicleTypes=2
VehicleDFF00=road.dff
VehicleDFFName00=Road
VehicleDFF01=mtb.dff
VehicleDFFName01=Mountain

[VehicleStyle0007]
VehicleObjectMask=props/Models/car*.dff
VehicleTextures=cars\
VehicleSoundMask=car*.wav
VehicleMaxSpeed=40

[BK2-002]
TexturePath=t
Spline=s.spl
CharStyle=3
)";

// A working folder and data folder in the test's temporary root, with the debug log
// written there.
class CourseTest : public SettingsTest {
protected:
    CourseTest() {
        CloseDebugLog();
        setWorkingFolder(tempRoot.path());
        game->GlobalData = std::make_unique<_GlobalDataStruct>();
        game->GlobalData->DataPath = tempRoot.path().string() + "/";
    }
    ~CourseTest() override {
        CloseDebugLog();
        setWorkingFolder({});
    }

    void writeCourses(const std::string& text = kCoursesTxt) { tempRoot.writeFile("Courses.txt", text); }

    std::string logText() const {
        std::ifstream in(tempRoot.path() / "debug.txt", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

}  // namespace mv2::core::testing
