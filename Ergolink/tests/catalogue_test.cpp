/*
 * Checks the lookups that turn a sport and a list position into a name, a short name and an
 * equipment code, and a code into its capability mask. Menus walk a list by position until the
 * name is null, so the end of each list is pinned as closely as its entries. The lookups are not
 * pure: the code lookup stores sport and code in g_ComStuff, and the mask lookup stores the mask
 * there. That is why some tests depend on the order of their calls.
 */
#include "Ergolink/core/catalogue.h"
#include "Ergolink/Ergolink.h"
#include "Ergolink/core/hub_config.h"
#include "Ergolink/core/live_record.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One sport's list and its expected length; a machine added to the catalogue changes the number
// here.
struct ListShape {
    int sport;
    int length;  // entries before the null one
};

TEST(Catalogue, EveryListEndsWithNullOnePastTheLast) {
    for (ListShape shape : {ListShape{0, 44}, ListShape{1, 21}, ListShape{2, 13}, ListShape{3, 3}}) {
        SCOPED_TRACE(shape.sport);
        for (int i = 0; i < shape.length; ++i) {
            ASSERT_NE(GetDeviceName(shape.sport, i), nullptr) << i;
            ASSERT_NE(GetDeviceShortName(shape.sport, i), nullptr) << i;
            EXPECT_NE(GetEquipmentID(shape.sport, i), -1) << i;
        }
        // The position just past the last entry must give null and -1, since that is where a walk
        // stops. For sport 0 that is position 44, after entries 0 to 43.
        EXPECT_EQ(GetDeviceName(shape.sport, shape.length), nullptr);
        EXPECT_EQ(GetDeviceShortName(shape.sport, shape.length), nullptr);
        EXPECT_EQ(GetEquipmentID(shape.sport, shape.length), -1);
        EXPECT_EQ(GetDeviceName(shape.sport, shape.length + 5), nullptr);
    }
}

TEST(Catalogue, CodesNamesAndCapsOfChosenEntries) {
    struct Row {
        int sport, index, code;
        const char* name;
        const char* shortName;
        uint16_t caps;
    };
    const Row rows[] = {
        {0, 0, 0, "none (keyboard)", "none (keyboard)", 0x0000},
        {0, 9, 1, "Computrainer 'Anytrainer'", "Computrnr 'Anytrainer'", 0x0028},
        {0, 10, 5, "Computrainer (v25.41 or v27.41)", "Computrnr (ver X.41)", 0x1101},
        {0, 20, 28, "GameBike", "GameBike", 0x1028},
        {0, 24, 42, "Kinetics Trainer w/ built-in sensors", "Kinetics", 0x110A},
        {0, 43, 52, "Trelvan USB Sensors", "Trelvan USB Sensors", 0x0007},
        {1, 4, 102, "CSAFE treadmill", "CSAFE treadmill", 0x1102},
        {1, 20, 120, "Woodway Curve", "Woodway Curve", 0x1002},
        {2, 2, 301, "Concept II PM2+", "Concept II PM2+", 0x0003},
        {2, 12, 311, "Trelvan USB Sensors", "Trelvan USB Sensors", 0x0007},
        {3, 2, 601, "Dynastream USB Interface", "Dynastream (USB)", 0x1019},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(GetEquipmentID(row.sport, row.index), row.code);
        EXPECT_STREQ(GetDeviceName(row.sport, row.index), row.name);
        EXPECT_STREQ(GetDeviceShortName(row.sport, row.index), row.shortName);
        // The mask is looked up by code, not by list position, so it does not depend on the sport.
        EXPECT_EQ(MovantrisGetEquipCaps(row.code), row.caps);
    }
}

// A code does not lead back to one position: 49 stands at 8 and 39 of sport 0, and 117 at 3 and 18
// of sport 1. Negative positions and sports give -1.
TEST(Catalogue, EquipmentIdEdges) {
    EXPECT_EQ(GetEquipmentID(0, 1), 27);
    EXPECT_EQ(GetEquipmentID(3, 2), 601);
    EXPECT_EQ(GetEquipmentID(3, 3), -1);
    // Sport 5 has no list of its own, yet its first two positions still give codes 0 and 27, the
    // same as in sport 0. From position 2 on it gives -1.
    EXPECT_EQ(GetEquipmentID(5, 1), 27);
    EXPECT_EQ(GetEquipmentID(5, 0), 0);
    EXPECT_EQ(GetEquipmentID(5, 2), -1);
    EXPECT_EQ(GetEquipmentID(-1, 2), -1);
    EXPECT_EQ(GetEquipmentID(0, -3), -1);
    EXPECT_EQ(GetEquipmentID(0, 8), 49);
    EXPECT_EQ(GetEquipmentID(0, 39), 49);
    EXPECT_EQ(GetEquipmentID(1, 3), 117);
    EXPECT_EQ(GetEquipmentID(1, 18), 117);
}

TEST(Catalogue, EquipmentIdStoresSportAndCodeButKeepsHubConfiguration) {
    ergolink::InitComStuff();
    // Set by hand as a marker: if the lookup reset the hub configuration along with the device
    // fields, this would be back at its initial value.
    ergolink::g_Hub16_to_1Config.configRead = 1;
    EXPECT_EQ(GetEquipmentID(2, 10), 305);
    EXPECT_EQ(g_ComStuff.nSport, 2);
    EXPECT_EQ(g_ComStuff.nDeviceType, 305);
    EXPECT_EQ(ergolink::g_Hub16_to_1Config.configRead, 1);
}

// An empty name and a null one mean different things. Some positions far past a list's end, such
// as 95 for sport 0, give an empty string, while 89 gives null. A walk from 0 never gets there,
// because it stops at the first null.
TEST(Catalogue, ReservedPositionsGiveEmptyNames) {
    EXPECT_STREQ(GetDeviceName(0, 95), "");
    EXPECT_STREQ(GetDeviceName(2, 190), "");
    EXPECT_STREQ(GetDeviceShortName(1, 99), "");
    EXPECT_EQ(GetDeviceName(0, 89), nullptr);
    EXPECT_EQ(GetDeviceName(7, 0), nullptr);
    EXPECT_EQ(GetDeviceName(0, -1), nullptr);
}

TEST(Catalogue, CapsOfHostPushedAndUnlistedCodes) {
    EXPECT_EQ(MovantrisGetEquipCaps(99), 0x1100);
    EXPECT_EQ(MovantrisGetEquipCaps(199), 0x1100);
    EXPECT_EQ(MovantrisGetEquipCaps(399), 0x1000);
    EXPECT_EQ(MovantrisGetEquipCaps(499), 0x1100);
    // An unlisted code, or the joystick, never inherits the previous machine's mask.
    EXPECT_EQ(MovantrisGetEquipCaps(5), 0x1101);
    // The call for code 5 just before leaves 0x1101 in the shared record, so a lookup that
    // returned early without writing would show here. The same pair is repeated for the unlisted
    // code 777.
    EXPECT_EQ(MovantrisGetEquipCaps(27), 0x0000);
    EXPECT_EQ(g_ComStuff.wCaps, 0);
    EXPECT_EQ(MovantrisGetEquipCaps(5), 0x1101);
    EXPECT_EQ(MovantrisGetEquipCaps(777), 0x0000);
    EXPECT_EQ(g_ComStuff.wCaps, 0);
}

}  // namespace
