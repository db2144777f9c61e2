#pragma once

#include "mainapp/menus/menu_session.h"

#include <string>
#include <vector>

namespace mv2::menus {

// A machine of the equipment list with its port, person and resistance choices.
struct EquipmentChoice {
    std::string id;
    std::string label;
    ParamList ports, persons, resistances;
    std::string grade;            // percent, one decimal
    int wheelCircumference = -1;  // millimetres; -1 where the machine has no wheel to set
};

// The equipment: the machine, its serial port, its rider slot, how the grade is
// set, the wheel, and the automatic clock and pause.
class EquipmentPage {
public:
    explicit EquipmentPage(MenuSession& session) : session_(session) {}

    std::vector<EquipmentChoice> equipment() const;
    int currentEquipment() const { return session_.values().integer("currentEquipmentIndex"); }
    bool autoClock() const { return session_.values().flag("autoClock"); }
    bool pauseEnabled() const { return session_.values().flag("pauseEnabled"); }

    void chooseEquipment(int index);
    // The choices of the current machine, by their position in its lists.
    void choosePort(int index);
    void choosePerson(int index);
    void chooseResistance(int index);
    void setGrade(float percent);
    void setWheelCircumference(int millimetres);
    void setAutoClock(bool on);
    void setPauseEnabled(bool on);
    void done();

private:
    // The current machine, or none when the list does not hold it.
    bool current(EquipmentChoice& out) const;

    MenuSession& session_;
};

}  // namespace mv2::menus
