#pragma once

// Replies that stand in for the user: a test (or a display-less run) queues what
// the next dialog, message box or chooser is to be answered with. Replies are
// taken in order; a reply that names a caption serves only a dialog of that
// caption and is left for later otherwise.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace mv2::window {

// One user action on a dialog's controls, after `afterMs` clock milliseconds
// (counted from the previous step, or from the dialog's start).
struct ScriptStep {
    enum class Action {
        Wait,         // only the time passes
        Click,        // a button, check box or radio button is clicked
        DoubleClick,  // a list's item `index` (the current one when -1) is double-clicked
        Type,         // an edit's text becomes `text`, as typed
        Select,       // a list's or combo box's item `index` is chosen
        Key,          // the key `index` (VK_RETURN, VK_ESCAPE) is pressed in the dialog
        Close,        // the dialog's close box
    };
    Action action = Action::Wait;
    int id = 0;
    int index = -1;
    std::string text;
    uint32_t afterMs = 0;

    static ScriptStep wait(uint32_t ms) { return {Action::Wait, 0, -1, {}, ms}; }
    static ScriptStep click(int id, uint32_t afterMs = 0) { return {Action::Click, id, -1, {}, afterMs}; }
    static ScriptStep doubleClick(int id, int index = -1, uint32_t afterMs = 0) {
        return {Action::DoubleClick, id, index, {}, afterMs};
    }
    static ScriptStep type(int id, std::string text, uint32_t afterMs = 0) {
        return {Action::Type, id, -1, std::move(text), afterMs};
    }
    static ScriptStep select(int id, int index, uint32_t afterMs = 0) {
        return {Action::Select, id, index, {}, afterMs};
    }
    static ScriptStep key(int vk, uint32_t afterMs = 0) { return {Action::Key, 0, vk, {}, afterMs}; }
    static ScriptStep close(uint32_t afterMs = 0) { return {Action::Close, 0, -1, {}, afterMs}; }
};

struct ScriptedReply {
    std::string caption;  // the dialog it is meant for; empty: the next one, whatever it is
    std::vector<ScriptStep> steps;
    // A chooser's answer: the path chosen, or none for Cancel.
    std::optional<std::string> path;

    // A message box answered with one of its buttons (IDOK, IDYES, ...).
    static ScriptedReply button(int id, std::string caption = {}) {
        return {std::move(caption), {ScriptStep::click(id)}, std::nullopt};
    }
    static ScriptedReply choose(std::string path, std::string caption = {}) {
        return {std::move(caption), {}, std::move(path)};
    }
    static ScriptedReply cancel(std::string caption = {}) { return {std::move(caption), {}, std::nullopt}; }
    static ScriptedReply run(std::vector<ScriptStep> steps, std::string caption = {}) {
        return {std::move(caption), std::move(steps), std::nullopt};
    }
};

class DialogScript {
public:
    void push(ScriptedReply reply) { replies_.push_back(std::move(reply)); }
    // The next reply for a dialog of this caption, taken off the queue.
    std::optional<ScriptedReply> take(const std::string& caption) {
        for (auto it = replies_.begin(); it != replies_.end(); ++it) {
            if (!it->caption.empty() && it->caption != caption) continue;
            ScriptedReply reply = std::move(*it);
            replies_.erase(it);
            return reply;
        }
        return std::nullopt;
    }
    bool empty() const { return replies_.empty(); }
    size_t size() const { return replies_.size(); }
    void clear() { replies_.clear(); }

    // How long (clock milliseconds) a dialog without a display and without a
    // reply may wait to end by itself before it is cancelled.
    uint32_t unattendedLimitMs = 60000;

private:
    std::deque<ScriptedReply> replies_;
};

}  // namespace mv2::window
