#pragma once

#include "mainapp/menus/menu_session.h"

#include <array>
#include <string>
#include <vector>

namespace mv2::menus {

// The profiles page: the rider's profiles (choose, add, duplicate, delete) and the
// profile's values (units, weight, birth date, heart-rate zones, drink interval).
class ProfilePage {
public:
    explicit ProfilePage(MenuSession& session) : session_(session) {}

    std::vector<ListEntry> profiles() const { return EntriesOf(session_.values().items("userProfileList")); }
    int currentProfile() const { return session_.values().integer("currentUserProfileIndex"); }
    // The profile marked in the list (the one in use until the rider marks another).
    int marked() const { return marked_ >= 0 ? marked_ : currentProfile(); }
    void mark(int index) { marked_ = index; }
    const std::string& newName() const { return newName_; }
    void setNewName(std::string name) { newName_ = std::move(name); }

    // The marked profile becomes the one in use.
    void useMarked();
    // Names the program refuses (empty, too long, with a backslash) it reports in a message box.
    void addProfile();
    void duplicateMarked();
    void deleteMarked();

    bool metric() const { return session_.values().flag("showMetric"); }
    void setMetric(bool metric);
    // The weight in the rider's unit (kilograms when metric); the program always speaks pounds.
    float weight() const;
    void setWeight(float weight);
    // "mm/dd/yyyy" as the program sends it ("mm:dd:yyyy" shown with slashes).
    std::string birthDate() const;
    // False, sending nothing, for a text that is not two digits, a separator, two
    // digits, a separator and four digits, or no date.
    bool setBirthDate(const std::string& text);
    // Maximum heart rate, then the three upper targets and the lowest target.
    std::array<int, 5> heartRates() const;
    void setHeartRate(int index, int rate);
    int drinkInterval() const { return session_.values().integer("drinkInterval"); }
    void setDrinkInterval(int minutes);

    void done();

private:
    std::string profileName(int index) const;

    MenuSession& session_;
    int marked_ = -1;
    std::string newName_;
};

}  // namespace mv2::menus
