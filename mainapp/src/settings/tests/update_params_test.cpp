/*
 * Checks the parameter readers on one message that mixes good, doubled, nameless and valueless
 * children, then the number conversions at the ends of their ranges.
 */
#include "mainapp/src/settings/update_params.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

namespace mv2::mainapp {
namespace {

TEST(UpdateParams, TheFirstParameterOfTheNameIsReadAsItsType) {
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.Parse(R"(<dataUpdate id="setEquipment">
        <param name="autoClock" value="True" />
        <param name="grade" value="2.5%" />
        <item name="portID" value="COM 3" />
        <param name="count" value="12abc" />
        <param name="count" value="99" />
        <param name="noValue" />
        <param value="orphan" />
    </dataUpdate>)"),
              tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement& update = *document.FirstChildElement();
    EXPECT_TRUE(IdEquals("setEquipment", update));
    EXPECT_FALSE(IdEquals("setequipment", update)) << "ids are compared with their case";

    // Starts as true, so the false below must have been written by the reader.
    bool flag = true;
    EXPECT_TRUE(ReadParamBool(update, "autoClock", flag));
    EXPECT_FALSE(flag) << "only the value \"true\" is true";
    float grade = 0;
    EXPECT_TRUE(ReadParamFloat(update, "grade", grade));
    EXPECT_FLOAT_EQ(grade, 2.5f);
    std::string port;
    EXPECT_TRUE(ReadParamString(update, "portID", port)) << "the element's own name is not looked at";
    EXPECT_EQ(port, "COM 3");
    int count = 0;
    EXPECT_TRUE(ReadParamInt(update, "count", count));
    EXPECT_EQ(count, 12) << "the first of two, its leading digits";
    // Both targets start at 5 to tell the cases apart: a parameter without a value overwrites it
    // with 0, a parameter that isn't there leaves it.
    int none = 5;
    EXPECT_TRUE(ReadParamInt(update, "noValue", none));
    EXPECT_EQ(none, 0) << "a missing value reads as empty text";
    int untouched = 5;
    EXPECT_FALSE(ReadParamInt(update, "missing", untouched));
    EXPECT_EQ(untouched, 5);
}

TEST(UpdateParams, NumbersOutsideTheirRangeAreHeldAtItsEnds) {
    EXPECT_EQ(LeadingInt("99999999999"), 2147483647);
    // Written as a subtraction because 2147483648 doesn't fit an int literal.
    EXPECT_EQ(LeadingInt("-99999999999"), -2147483647 - 1);
    EXPECT_EQ(LeadingInt("x1"), 0);
    // 1e300 fits a double but not a float, so it is held at the limit before the conversion.
    EXPECT_FLOAT_EQ(LeadingFloat("1e300"), 3.4e38f);
    EXPECT_FLOAT_EQ(LeadingFloat("nan"), 0.0f);
    // Leading white space is skipped.
    EXPECT_FLOAT_EQ(LeadingFloat(" -0.25"), -0.25f);
}

}  // namespace
}  // namespace mv2::mainapp
