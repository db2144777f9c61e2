// Every machine the menus can offer either reaches a module of this build (a
// device module or an inline machine of the generic loop) or is one the
// library awaits, and then the README lists its family among the machines not
// built yet. The walk reads the module tables as they stand, so it stays true
// as families land. A code in none of the tables would run the generic loop
// with no pass body: any port that opens would pass for the machine.

#include "Ergolink/Ergolink.h"
#include "Ergolink/core/device_module.h"
#include "Ergolink/core/inline_machine.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

using namespace ergolink;

// The README's "What it does not do yet" section with every run of white space
// made one space, so that a family's name may be wrapped over two lines.
std::string notDoneSection() {
    std::ifstream in(MV2_README_PATH);
    std::stringstream text;
    text << in.rdbuf();
    std::string all = text.str();
    const size_t from = all.find("## What it does not do");
    if (from == std::string::npos) return {};
    const size_t to = all.find("\n## ", from + 1);
    all = all.substr(from, to == std::string::npos ? std::string::npos : to - from);
    std::string flat;
    for (char c : all) {
        const bool space = c == ' ' || c == '\n' || c == '\t';
        if (space && (flat.empty() || flat.back() == ' ')) continue;
        flat += space ? ' ' : c;
    }
    return flat;
}

TEST(CatalogueWalk, EveryDeviceCodeReachesItsModuleOrIsListedAsNotBuilt) {
    const std::string readme = notDoneSection();
    ASSERT_FALSE(readme.empty()) << "the README has its section on what the system does not do";
    int codes = 0;
    for (int sport = 0; sport <= 3; ++sport) {
        for (int index = 0;; ++index) {
            const char* name = GetDeviceName(sport, index);
            if (!name) break;
            const int code = GetEquipmentID(sport, index);
            SCOPED_TRACE(std::to_string(sport) + "/" + std::to_string(index) + " code " + std::to_string(code) + " \"" +
                         name + "\"");
            ++codes;
            const bool module = findModule(code) != nullptr;
            const bool inlineMachine = findInlineMachine(code) != nullptr;
            const char* family = awaitedModuleFamily(code);
            EXPECT_LE(int(module) + int(inlineMachine) + int(family != nullptr), 1) << "one table serves a code";
            if (family) {
                EXPECT_NE(readme.find(family), std::string::npos)
                    << "the README lists \"" << family << "\" among the machines not built yet";
            } else {
                EXPECT_TRUE(module || inlineMachine) << "served by no module: it would open any port and send nothing";
            }
        }
    }
    EXPECT_EQ(codes, 44 + 21 + 13 + 3) << "the four lists of the catalogue";
}

}  // namespace
