#include "mainapp/menus/menu_session.h"

#include "mainapp/menus/page_ids.h"

#include <cstdio>

namespace mv2::menus {

namespace {

// At most this many boxes wait; a program that keeps refusing must not fill memory.
constexpr size_t kMaxMessageBoxes = 16;

// The message box's text stands between line breaks of its own.
std::string trimmedLines(std::string text) {
    const size_t first = text.find_first_not_of("\r\n");
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of("\r\n");
    return text.substr(first, last - first + 1);
}

}  // namespace

MenuLog LogOrStderr(MenuLog log) {
    if (log) return log;
    return [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
}

MenuSession::MenuSession(menuhost::FlashCallSink sink, MenuLog log)
    : requests_(std::move(sink)), log_(LogOrStderr(std::move(log))), page_(kSplashPage) {}

bool MenuSession::applyMessage(std::string_view text) {
    std::string error;
    const auto updates = ReadDataUpdates(text, &error);
    if (!updates) {
        // The reason and the size, not the text: a message may carry the rider's online details.
        log_("Menus: a message of " + std::to_string(text.size()) + " bytes from the program is refused: " + error);
        return false;
    }
    for (const UpdateNode& update : *updates) apply(update);
    return true;
}

void MenuSession::apply(const UpdateNode& update) {
    const std::string& id = update.attribute("id");
    if (id == "navigate") {
        page_ = update.attribute("value");
    } else if (id == "gotoStaging") {
        stagingMode_ = update.attribute("mode");
        page_ = kStagingPage;
    } else if (id == "messageBox") {
        const UpdateNode* message = nullptr;
        for (const UpdateNode& child : update.children)
            if (child.tag == "message") message = &child;
        if (boxes_.size() < kMaxMessageBoxes)
            boxes_.push_back({update.attribute("iconID"), update.attribute("title"),
                              message ? trimmedLines(message->text) : std::string()});
        return;
    }
    values_.set(update);
}

void MenuSession::boot() {
    if (booted_) return;
    booted_ = true;
    send(MenuRequest::Action("bootComplete"));
}

void MenuSession::goTo(std::string_view page) {
    page_ = page;
    send(MenuRequest::Action("navigate").param("navID", std::string(page)));
}

void MenuSession::closeMessageBox() {
    if (!boxes_.empty()) boxes_.pop_front();
}

}  // namespace mv2::menus
