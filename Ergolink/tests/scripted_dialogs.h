#pragma once

// The library's dialogs on a headless window system of the test's thread, on
// the test's clock: forms are run by the dialog module's own runner, answered
// by the scripted replies the test pushes (or by the machine, whose answer
// closes them), and every form shown is recorded with the texts it showed,
// its timer and its result. Made before InitErgolink, it stands in for a
// display (the library then shows its forms); with `display` false it is a
// display that does not open, and the library takes its no-dialog form.

#include "Ergolink/console/console_form.h"
#include "Ergolink/core/dialog_module.h"
#include "Ergolink/dialogs/form_runner.h"
#include "platform/window/window_system.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace ergolink::fakes {

struct ShownForm {
    std::string caption;
    std::vector<std::string> texts;  // every text, caption and picture the form set, in order
    std::vector<uint32_t> timers;    // every interval its timer was armed with
    bool exported = false;           // the form's data item pointed at it while shown
    int result = 0;
    // Every font the form set, by control id.
    std::vector<std::pair<int, mv2::window::ControlFont>> fonts;
};

class ScriptedDialogs {
public:
    ScriptedDialogs(mv2::Clock& clock, bool display)
        : system(mv2::window::WindowSystem::Mode::Headless, clock), display_(display) {
        instance() = this;
        system.setLogSink([](const std::string&) {});
        DialogModuleEntries entries = dialogs::entries();
        entries.runForm = &recordingRunForm;
        entries.hasDisplay = [] { return instance()->display_; };
        useDialogModule(&entries);
    }
    ~ScriptedDialogs() {
        useDialogModule(nullptr);
        instance() = nullptr;
    }

    // Called on the test's thread once a form has been activated (the rider
    // acts at the machine while the form waits).
    std::function<void(const ShownForm&)> whenShown;

    mv2::window::WindowSystem system;
    std::vector<ShownForm> shown;

private:
    static ScriptedDialogs*& instance() {
        static ScriptedDialogs* current = nullptr;
        return current;
    }

    class RecordingView final : public FormView {
    public:
        RecordingView(FormView& inner, ShownForm& record) : inner_(inner), record_(record) {}
        void setText(int id, const std::string& text) override {
            record_.texts.push_back(text);
            inner_.setText(id, text);
        }
        void setCaption(const std::string& caption) override {
            record_.caption = caption;
            inner_.setCaption(caption);
        }
        void setPicture(int id, const std::string& path) override {
            record_.texts.push_back(path);
            inner_.setPicture(id, path);
        }
        void setList(int id, const std::vector<std::string>& items, int selected) override {
            inner_.setList(id, items, selected);
        }
        void setFont(int id, const mv2::window::ControlFont& font) override {
            record_.fonts.emplace_back(id, font);
            inner_.setFont(id, font);
        }
        void setTimer(uint32_t ms) override {
            record_.timers.push_back(ms);
            inner_.setTimer(ms);
        }
        void stopTimer() override { inner_.stopTimer(); }

    private:
        FormView& inner_;
        ShownForm& record_;
    };

    class RecordingForm final : public ConsoleForm {
    public:
        RecordingForm(ConsoleForm& inner, ShownForm& record) : inner_(inner), record_(record) {}
        const mv2::window::DialogTemplate& layout() const override { return inner_.layout(); }
        void activate(FormView& view) override {
            RecordingView recording(view, record_);
            inner_.activate(recording);
            record_.exported = PowerJogWaitFrm == &inner_ || PowerjogSelectCourseForm == &inner_ ||
                               CSAFE_IDForm == &inner_ || AxiomDisconnectForm == &inner_;
            if (instance()->whenShown) instance()->whenShown(record_);
        }
        std::optional<int> timer(FormView& view) override {
            RecordingView recording(view, record_);
            return inner_.timer(recording);
        }
        int cancel(FormView& view) override {
            RecordingView recording(view, record_);
            return inner_.cancel(recording);
        }
        bool cancels(int id) const override { return inner_.cancels(id); }

    private:
        ConsoleForm& inner_;
        ShownForm& record_;
    };

    static int recordingRunForm(ConsoleForm& form, void* owner) {
        ScriptedDialogs& self = *instance();
        ShownForm record;
        record.caption = form.layout().caption;
        RecordingForm recording(form, record);
        record.result = dialogs::runForm(recording, owner);
        self.shown.push_back(record);
        return record.result;
    }

    bool display_;
};

}  // namespace ergolink::fakes
