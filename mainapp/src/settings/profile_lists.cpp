// The profile page: the profiles, the rider's weight, birthday, heart-rate zones,
// drink interval and the folder of the ride exports.
#include "mainapp/src/settings/settings_lists.h"

#include "engine/core/date_value.h"
#include "engine/core/mv2_game.h"
#include "mainapp/src/interface/data_update_writer.h"
#include "mainapp/src/settings/menu_engine.h"
#include "mainapp/src/settings/menu_settings_context.h"
#include "mainapp/src/settings/menu_shell.h"
#include "mainapp/src/settings/menu_text.h"
#include "mainapp/src/settings/settings_conversions.h"

namespace mv2::mainapp {

namespace {

// Upper bound on the names sent, whatever the length of the stored list.
constexpr size_t kProfileTableSize = 500;

}  // namespace

// Sends the page as one message, followed by the save folder on its own. Just the personal record
// is required: without game data the units count as not metric, and without global data the
// profile list is empty.
bool SettingsLists::SendProfileLists() {
    if (!context_.shell.MenusStarted()) return false;
    MV2Game* game = context_.engine.game();
    if (!game || !game->PersonalData) return false;
    // Not const, because an empty save folder is filled in at the end.
    _PersonalDataStruct& personal = *game->PersonalData;
    const bool metric = game->GameData && game->GameData->MetricUnits;

    DataUpdateWriter writer;
    writer.Begin(true);
    writer.BeginArray("userProfileList");
    int current = 0;
    if (game->GlobalData) {
        const std::vector<std::string>& names = game->GlobalData->ProfileList;
        // Stops at the first empty name instead of skipping it, so the index in the table is also
        // the position in the list sent.
        for (size_t i = 0; i < names.size() && i < kProfileTableSize && !names[i].empty(); ++i) {
            writer.AddItem({"userProfile", "label"}, {names[i], names[i]}, false, "id");
            // If no name matches, the position stays 0.
            if (names[i] == personal.ProfileName) current = static_cast<int>(i);
        }
    }
    writer.EndArray();
    writer.AddArrayInt("currentUserProfileIndex", current);
    // The unit flag tells the conversion how to read the stored weight; the value sent is in
    // pounds either way.
    writer.AddArrayFloat("weightInLbs", WeightInPounds(personal.UserWeight, metric));
    writer.AddArrayBool("showMetric", metric);
    CDateValue birthday(personal.Birthday);
    // Month, day, year: 7 March 1980 becomes "03:07:1980".
    writer.AddArrayString("birthDate",
                          Printed("%02d:%02d:%d", birthday.GetMonth(), birthday.GetDay(), birthday.GetYear()));
    writer.BeginArray("targetHRZones");
    // The order is fixed, as the entries carry no name that tells one rate from another.
    for (int32_t rate :
         {personal.MaxHR, personal.HRHiTarget0, personal.HRHiTarget1, personal.HRHiTarget2, personal.HRLoTarget2})
        writer.AddItem({"targetHR"}, {Printed("%d", rate)}, false, "rate");
    writer.EndArray();
    writer.AddArrayInt("drinkInterval", personal.DrinkInterval);
    writer.End();
    send(writer.text());

    // The default is stored in the record as well as sent. The folder name is joined on without a
    // separator, so DataPath has to end in one.
    if (personal.SaveFolder.empty() && game->GlobalData) personal.SaveFolder = game->GlobalData->DataPath + "RAW Files";
    send(FormatStringDataUpdate("savingLocation", personal.SaveFolder));
    return true;
}

}  // namespace mv2::mainapp
