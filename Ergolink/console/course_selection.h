#pragma once

// The course selection at the machine's console before a ride (the form
// TPowerjogSelectCourseForm and its twin SelectCourseOnConsoleNoDialog), for
// the Axiom trainers (codes 3, 31, 34), the Tacx trainers (29, 30, 41) and the
// Powerjog treadmill (107). The console phase runs from looking for the
// machine (0) to choosing (1); the Axiom and Tacx loops put the console's keys
// into byButton, the Powerjog console sends '#K' replies. One machine serves
// the form, which takes the keys, and the twin, which accepts the course the
// rider's profile already has.

#include "Ergolink/console/course_list.h"

#include <string>

namespace ergolink {

class CourseSelection {
public:
    enum class Device { Axiom, Tacx, Powerjog, Other };
    enum class Key { None, Cancel, Previous, Next, Select };

    static Device deviceOf(int code);

    void resetPhase() { phase_ = 0; }
    int phase() const { return phase_; }
    Device device() const { return device_; }
    void begin();  // the device of the session's code

    // Reads the console for this step: the Powerjog is polled at most every
    // 1500 ms and its reply read; false when nothing came. The Axiom and Tacx
    // read nothing here (their loops store the keys).
    bool readInput();
    // Phase 0: looks for the machine; 102 when its console refused, else 0.
    int look();
    // Phase 1: the key the rider pressed since the last step (taken once).
    Key takeKey();
    // The selection is made: 1, or 102 when the machine cannot be reached again.
    int accept();
    // Cancel: the Axiom and Tacx loops stop (which closes the port).
    void cancel();

    // Instructions of the phase for this device.
    std::string instructions() const;

private:
    int phase_ = 0;
    Device device_ = Device::Other;
    uint32_t lastPollMs_ = 0;
    bool polled_ = false;
    std::string reply_;
};

CourseSelection& courseSelection();

// The form, modal: 1 chosen (and saved), 2 cancelled, 102 failed.
int SelectCourseOnConsole();
// The twin: one step; 99 still waiting, 1 the profile's course accepted, 102 failed.
int SelectCourseOnConsoleNoDialog();
// The session's start and the form's activation look for the machine anew.
void resetConsolePhase();

}  // namespace ergolink
