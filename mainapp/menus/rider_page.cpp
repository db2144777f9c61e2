/*
 * Feeds the rider and pacer pages from the session's values and turns their edits into requests.
 * The rider page keeps no copy and just sends the chosen index. The pacer page works on a list of
 * its own: readers and editors first call sync(), which reloads it when the program's list has a
 * new revision, and an edit then changes the list and calls send(), which posts it whole.
 */
#include "mainapp/menus/rider_page.h"

#include "mainapp/menus/page_ids.h"

namespace mv2::menus {

std::vector<ListEntry> RiderPage::genders() const {
    std::vector<ListEntry> entries;
    // Any gender but "female" is labelled Male.
    for (const UpdateNode& item : session_.values().items("genderOptionList"))
        entries.push_back({item.attribute("id"), item.attribute("gender") == "female" ? "Female" : "Male"});
    return entries;
}

void RiderPage::chooseGender(int index) { session_.send(MenuRequest::Update("setGenderOption").param("index", index)); }

void RiderPage::chooseBikeStyle(int index) { session_.send(MenuRequest::Update("setBikeStyle").param("index", index)); }

void RiderPage::chooseTextureFolder() { session_.send(MenuRequest::Action("customTextureFolder")); }

void RiderPage::done() { session_.goTo(kMainMenuPage); }

void PacerPage::sync() const {
    const unsigned revision = session_.values().revision("pacerList");
    // Reloading only on a new revision keeps the page's own edits alive between two lists from the
    // program. The members are mutable so that the const readers can refresh too.
    if (revision == seen_) return;
    seen_ = revision;
    pacers_.clear();
    for (const UpdateNode& item : session_.values().items("pacerList")) {
        // Entries past the 31st are dropped, which keeps the limit that add() relies on.
        if (static_cast<int>(pacers_.size()) == kMaxPacers) break;
        pacers_.push_back({item.attribute("name"), item.attribute("type"), item.attribute("gender"),
                           item.attribute("power"), item.attribute("speed"), item.attribute("ppf")});
    }
}

const std::vector<Pacer>& PacerPage::pacers() const {
    sync();
    return pacers_;
}

std::vector<std::string> PacerPage::performances() const {
    std::vector<std::string> files;
    for (const UpdateNode& item : session_.values().items("pastPerformanceList"))
        files.push_back(item.attribute("name"));
    return files;
}

// Syncs before the range check, so the index is tested against the list that will be edited. The
// pointer holds only until pacers_ is next reloaded, grown or erased from.
Pacer* PacerPage::at(int index) {
    sync();
    return index >= 0 && index < static_cast<int>(pacers_.size()) ? &pacers_[index] : nullptr;
}

bool PacerPage::add() {
    sync();
    if (static_cast<int>(pacers_.size()) >= kMaxPacers) return false;
    // With two pacers in the list the new one is "Pacer 3", male, at a constant speed of 15.0.
    pacers_.push_back({"Pacer " + std::to_string(pacers_.size() + 1), "constantSpeed", "male", "", "15.0", ""});
    send();
    return true;
}

void PacerPage::remove(int index) {
    if (!at(index)) return;
    pacers_.erase(pacers_.begin() + index);
    send();
}

void PacerPage::setName(int index, const std::string& name) {
    // The comma makes the assignment and send() one statement, so neither happens for an index
    // outside the list.
    if (Pacer* pacer = at(index)) pacer->name = name, send();
}

void PacerPage::setGender(int index, const std::string& gender) {
    if (Pacer* pacer = at(index)) pacer->gender = gender == "female" ? "female" : "male", send();
}

bool PacerPage::setType(int index, const std::string& type) {
    Pacer* pacer = at(index);
    if (!pacer) return false;
    if (type == "pastPerformance") {
        // Checked before the pacer is touched, so a refusal leaves type and ride file as they
        // were.
        const auto files = performances();
        if (files.empty()) return false;
        if (pacer->ppf.empty()) pacer->ppf = files.front();
    } else if (type == "constantPower" && pacer->power.empty()) {
        pacer->power = "150";
    } else if (type == "constantSpeed" && pacer->speed.empty()) {
        pacer->speed = "15.0";
    }
    // The values of the other types stay in the copy, so switching from power to speed and back
    // finds the old watts again, unless a new list has arrived meanwhile.
    pacer->type = type;
    send();
    return true;
}

void PacerPage::setValue(int index, const std::string& value) {
    Pacer* pacer = at(index);
    if (!pacer) return;
    // The pacer's type decides how the text is read: whole watts or a speed with one decimal.
    // Other types have no number, so nothing is changed or sent.
    if (pacer->type == "constantPower") {
        pacer->power = std::to_string(ReadInt(value));
    } else if (pacer->type == "constantSpeed") {
        pacer->speed = FormatNumber(ReadFloat(value), 1);
    } else {
        return;
    }
    send();
}

void PacerPage::setPerformance(int index, const std::string& file) {
    Pacer* pacer = at(index);
    if (!pacer || file.empty()) return;
    pacer->ppf = file;
    send();
}

void PacerPage::send() const {
    MenuRequest request = MenuRequest::Update("pacerList");
    for (const Pacer& pacer : pacers_) {
        std::vector<std::pair<std::string, std::string>> attributes = {
            {"name", pacer.name}, {"type", pacer.type}, {"gender", pacer.gender}};
        // Only the attribute belonging to the type is sent; an ultraRabbit goes with name, type
        // and gender alone.
        if (pacer.type == "constantPower") attributes.emplace_back("power", pacer.power);
        if (pacer.type == "constantSpeed") attributes.emplace_back("speed", pacer.speed);
        if (pacer.type == "pastPerformance") attributes.emplace_back("ppf", pacer.ppf);
        request.element("pacer", std::move(attributes));
    }
    session_.send(request);
}

void PacerPage::done() { session_.goTo(kMainMenuPage); }

}  // namespace mv2::menus
