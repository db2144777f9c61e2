#pragma once

#include "mainapp/menus/menu_session.h"

#include <string>
#include <vector>

namespace mv2::menus {

// The rider: gender and look for the current course, the bike or boat, and a
// folder of the rider's own textures.
class RiderPage {
public:
    explicit RiderPage(MenuSession& session) : session_(session) {}

    std::vector<ListEntry> genders() const;
    int currentGender() const { return session_.values().integer("currentGenderOptionIndex"); }
    void chooseGender(int index);
    std::vector<ListEntry> bikeStyles() const { return EntriesOf(session_.values().items("bikeStyleList")); }
    int currentBikeStyle() const { return session_.values().integer("currentBikeStyleIndex"); }
    void chooseBikeStyle(int index);
    const std::string& textureFolder() const { return session_.values().text("customTextureFolderLabel"); }
    void chooseTextureFolder();
    void done();

private:
    MenuSession& session_;
};

// A pacer of the current course as the program lists it.
struct Pacer {
    std::string name;
    std::string type;    // "constantPower", "constantSpeed", "pastPerformance" or "ultraRabbit"
    std::string gender;  // "male" or "female"
    std::string power;   // watts, for constantPower
    std::string speed;   // for constantSpeed, one decimal
    std::string ppf;     // the ride file, for pastPerformance
};

// The pacers of the current course. The page edits its own copy of the program's
// list and sends the whole list after every change ("pacerList"); a new list from
// the program replaces the copy.
class PacerPage {
public:
    static constexpr int kMaxPacers = 31;

    explicit PacerPage(MenuSession& session) : session_(session) {}

    const std::vector<Pacer>& pacers() const;
    std::vector<std::string> performances() const;

    // False when the course has its 31 pacers.
    bool add();
    void remove(int index);
    void setName(int index, const std::string& name);
    void setGender(int index, const std::string& gender);
    // A past performance needs a ride file: false, changing nothing, when there is none.
    bool setType(int index, const std::string& type);
    // The power (watts) or the speed, by the pacer's type.
    void setValue(int index, const std::string& value);
    void setPerformance(int index, const std::string& file);
    void done();

private:
    void sync() const;
    Pacer* at(int index);
    void send() const;

    MenuSession& session_;
    mutable std::vector<Pacer> pacers_;
    mutable unsigned seen_ = 0;
};

}  // namespace mv2::menus
