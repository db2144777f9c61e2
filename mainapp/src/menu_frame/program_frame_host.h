/*
 * Hands each call the menu frame makes on its host straight to MainProgram, keeping only a
 * reference, so the program must outlive this object.
 */
#pragma once

#include "mainapp/src/main_program.h"
#include "mainapp/src/menu_frame/menu_frame.h"

namespace mv2::mainapp {

// The menu frame on the program's shell.
class ProgramFrameHost final : public MenuFrameHost {
public:
    explicit ProgramFrameHost(MainProgram& program) : program_(program) {}

    ProgramState& state() override { return program_.state(); }
    bool MenuEngineStart() override { return program_.MenuEngineStart(); }
    void RenderFrame() override { program_.RenderFrame(); }
    void ProcessNextEvent() override { program_.ProcessNextEvent(); }
    void HidePleaseWait() override { program_.HidePleaseWait(); }
    // Only raises a flag; the caller carries on after this returns.
    void Quit() override { program_.skeleton().quit = true; }

private:
    MainProgram& program_;
};

}  // namespace mv2::mainapp
