/*
 * Turns the rider's edits of profiles and their values into requests to the program. Values are
 * read afresh from the session on each call and the setters only send, so a new value shows once
 * the session's values hold it. The page itself keeps just the marked index and the name typed for
 * a new profile.
 */
#include "mainapp/menus/profile_page.h"

#include "mainapp/menus/page_ids.h"

#include <cctype>

namespace mv2::menus {

namespace {

// Used both ways, so a weight survives the round trip: 70 kg is sent as about 154.322 pounds,
// which weight() divides back to 70.
constexpr float kPoundsPerKilogram = 2.2046f;

// Does no bounds check: the caller must know that from + count lies within the text. The cast
// matters because isdigit is undefined for negative char values.
bool digits(const std::string& text, size_t from, size_t count) {
    for (size_t i = from; i < from + count; ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

}  // namespace

// An index outside the list gives an empty name, which the callers take as nothing to act on; a
// mark can outlast the list it was made in.
std::string ProfilePage::profileName(int index) const {
    const auto entries = profiles();
    return index >= 0 && index < static_cast<int>(entries.size()) ? entries[index].id : std::string();
}

void ProfilePage::useMarked() {
    // The name is fetched before the mark is dropped, because afterwards marked() would answer
    // with the profile in use.
    const std::string name = profileName(marked());
    marked_ = -1;
    if (!name.empty()) session_.send(MenuRequest::Action("changeSelectedUserProfile").param("profileName", name));
}

void ProfilePage::addProfile() {
    session_.send(MenuRequest::Action("addNewUserProfile").param("newUserProfileName", newName_));
}

void ProfilePage::duplicateMarked() {
    const std::string source = profileName(marked());
    if (source.empty() || newName_.empty()) return;
    session_.send(MenuRequest::Action("duplicateUserProfile")
                      .param("sourceUserProfileName", source)
                      .param("newUserProfileName", newName_));
}

void ProfilePage::deleteMarked() {
    // With no mark set, this is the profile in use. The mark is then cleared, as a deletion can
    // shift the indexes behind it.
    const std::string name = profileName(marked());
    marked_ = -1;
    if (!name.empty()) session_.send(MenuRequest::Action("deleteUserProfile").param("userProfileName", name));
}

void ProfilePage::setMetric(bool metric) { session_.send(MenuRequest::Update("setMetric").param("metric", metric)); }

float ProfilePage::weight() const {
    const float pounds = session_.values().number("weightInLbs");
    return metric() ? pounds / kPoundsPerKilogram : pounds;
}

void ProfilePage::setWeight(float weight) {
    const float pounds = metric() ? weight * kPoundsPerKilogram : weight;
    session_.send(MenuRequest::Update("setWeightInLbs").param("userWeight", FormatNumber(pounds, 4)));
}

std::string ProfilePage::birthDate() const {
    std::string date = session_.values().text("birthDate");
    for (char& c : date)
        if (c == ':') c = '/';
    return date;
}

bool ProfilePage::setBirthDate(const std::string& text) {
    // The program reads the month at 0, the day at 3 and the year at 6.
    if (text.size() != 10 || !digits(text, 0, 2) || !digits(text, 3, 2) || !digits(text, 6, 4)) return false;
    // Any non-digit will do as separator, so 05/17/1980 and 05:17:1980 both pass. The digit checks
    // above also ensure that stoi below can't throw.
    if (std::isdigit(static_cast<unsigned char>(text[2])) || std::isdigit(static_cast<unsigned char>(text[5])))
        return false;
    const int month = std::stoi(text.substr(0, 2)), day = std::stoi(text.substr(3, 2));
    if (month < 1 || month > 12 || day < 1 || day > 31) return false;
    session_.send(MenuRequest::Update("setBirthdate").param("mmddyyyyDate", text));
    return true;
}

std::array<int, 5> ProfilePage::heartRates() const {
    std::array<int, 5> rates{};
    const auto& zones = session_.values().items("targetHRZones");
    // Zones missing from the list stay 0 and those past the fifth are ignored.
    for (size_t i = 0; i < rates.size() && i < zones.size(); ++i) rates[i] = ReadInt(zones[i].attribute("rate"));
    return rates;
}

void ProfilePage::setHeartRate(int index, int rate) {
    std::array<int, 5> rates = heartRates();
    if (index < 0 || index >= static_cast<int>(rates.size())) return;
    rates[index] = rate;
    MenuRequest request = MenuRequest::Update("setTargetHRZones");
    // A target carries no index, only its position, so all five go out in order even when one
    // changed.
    for (int value : rates) request.element("targetHR", {{"rate", std::to_string(value)}});
    session_.send(request);
}

void ProfilePage::setDrinkInterval(int minutes) {
    session_.send(MenuRequest::Update("setDrinkInterval").param("drinkInterval", minutes));
}

void ProfilePage::done() { session_.goTo(kMainMenuPage); }

}  // namespace mv2::menus
