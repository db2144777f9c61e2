#pragma once

#include <array>
#include <cstdint>
#include <string>

struct _PersonalDataStruct;

// The switches and text templates of the statistic lines: the rendering device owns
// the record, course preparation sets its switches, and the 2D layer lays the heads-up
// display out from the widths of its templates.
struct HudLines {
    // The items of `showItem`, in order.
    enum Item {
        Speed,
        Time,
        Distance,
        Lap,
        HeartRate,
        Cadence,  // the stroke rate for rowing
        Power,
        Gear,
        Grade,
        Altitude,
        Pace,
        Meters,
        kItemCount
    };

    // The defaults of a new device: the rowing texts when `sport` is 2.
    explicit HudLines(int sport = 0);

    int32_t reserved = 0;
    int32_t sport = 0;  // the ride's sport, written by course preparation
    std::array<int32_t, kItemCount> showItem{1, 1, 1};
    std::string extraLabel, extraValue;  // templates of the list-style lines
    std::string speedLabel = " SPEED:";
    std::string speedValue = " 00.0 <00.0>";
    std::string paceValue = " 00:00 <00:00>";
    std::string timeLabel = " TIME:";
    std::string timeValue = " 00:00:00.00";
    std::string distanceLabel = " DISTANCE:";
    std::string distanceValue = " 000.00";
    std::string lapLabel = " LAP(warmup):";
    std::string lapValue = " 00/00";
    std::string hrLabel = " HR:";
    std::string hrValue = " 000 <000>";
    std::string cadenceLabel;
    std::string cadenceValue = " 000 <000>";
    std::string wattsLabel = " WATTS:";
    std::string wattsValue = " 000 <000>";
    std::string gearLabel = " GEAR:";
    std::string gearValue = " 00";
    std::string gradeLabel = " GRADE:";
    std::string gradeValue = " -00.0";
    std::string altitudeLabel = " ALTITUDE:";
    std::string altitudeValue = " 00000";
    std::string nameTemplate = " xxxxxxxxxxxxxxx";
    std::string timeTemplate = ": 00.00";
    std::string fontFolder = "fonts\\";

    // Course preparation: the rider's own choices of the sport's items; the items a
    // sport does not list keep what they had (pedal cars list none).
    void TakePersonalSwitches(int rideSport, const _PersonalDataStruct& personal);
};
