#pragma once

#include "tools/optimizer/optimizer_form.h"

namespace mv2::optimizer {

// The optimizer's run on the calling thread's window system: the render window the
// engine builds in, the form, and the program's own message loop, which builds the
// requested courses one at a time.
class OptimizerProgram {
public:
    explicit OptimizerProgram(OptimizerSwitches switches);
    ~OptimizerProgram();
    OptimizerProgram(const OptimizerProgram&) = delete;
    OptimizerProgram& operator=(const OptimizerProgram&) = delete;

    // Registers the render window's class, makes the window (hidden) and shows the
    // form, which fills its list. False when a window cannot be made.
    bool Start();

    enum class Until { Exit, Idle };
    // Runs the loop until the form is closed (Exit), or also until nothing is left
    // to build and no message waits (Idle).
    void RunLoop(Until until = Until::Exit);

    // Destroys the render window, ends the engine and unloads it.
    void Finish();

    OptimizerState& state() { return state_; }
    TMV2_PSFileGenForm& form() { return form_; }

private:
    void BuildCurrentCourse();
    void AfterCourse();

    OptimizerState state_;
    TMV2_PSFileGenForm form_;
    bool finished_ = false;
};

}  // namespace mv2::optimizer
