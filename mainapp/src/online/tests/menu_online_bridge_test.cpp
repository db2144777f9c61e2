#include "mainapp/src/online/menu_online_bridge.h"
#include "mainapp/src/menu_interface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mv2::mainapp::test {
namespace {

// Only the two methods that receive XML record anything; the rest give fixed answers so that the
// class can be instantiated.
class RecordingPages final : public MenuInterface {
public:
    bool Start() override { return true; }
    void Stop() override {}
    bool IsStarted() const override { return true; }
    void Update() override {}
    void RenderControls() override {}
    void ShowLoadingPage(int) override {}
    void SetUIFrozen(bool) override {}
    bool LayoutInGameItems(int, int) override { return true; }
    void ReleaseControlSurfaces() override {}
    void SendDataUpdate(const std::string& xml) override { updates.push_back(xml); }
    void InjectRequest(const std::string& xml) override { requests.push_back(xml); }
    void InjectMouseMove(int, int) override {}
    void InjectMouseDown(int) override {}
    void InjectMouseUp(int) override {}
    void InjectMouseWheel(int) override {}
    bool IsPointerOverMenu() const override { return false; }

    std::vector<std::string> updates;
    std::vector<std::string> requests;
};

// Server names come from the network: whatever they hold stays inside its attribute.
TEST(MenuOnlineBridgeTest, NamesFromTheNetworkAreEscapedIntoTheMenusXml) {
    RecordingPages pages;
    MenuOnlineBridge bridge(pages);
    // The name holds a quote followed by what looks like a second course attribute. Unescaped, it
    // would end the name early; the expected text has all five XML special characters replaced.
    bridge.SendArray("serverList", {{"server",
                                     {{"gameSpyID", "3"},
                                      {"name", "Lake\" course=\"x<&>'"},
                                      {"ping", "Unknown"},
                                      {"players", "1/8"},
                                      {"course", "(NO MAP)"}}}});
    // Fatal on purpose, as updates[0] must exist before it is read.
    ASSERT_EQ(pages.updates.size(), 1u);
    EXPECT_EQ(pages.updates[0],
              "<dataUpdate id=\"serverList\" type=\"array\" >\n\t<server gameSpyID=\"3\" "
              "name=\"Lake&quot; course=&quot;x&lt;&amp;&gt;&apos;\" ping=\"Unknown\" players=\"1/8\" "
              "course=\"(NO MAP)\" />\n</dataUpdate>");

    // An empty list still produces an update, with no child elements.
    bridge.SendArray("playerList", {});
    EXPECT_EQ(pages.updates[1], "<dataUpdate id=\"playerList\" type=\"array\" >\n</dataUpdate>");
    bridge.SendString("signInErrorMessage", "bad <password>");
    EXPECT_EQ(pages.updates[2],
              "<dataUpdate id=\"signInErrorMessage\" type=\"string\" value=\"bad &lt;password&gt;\" />");
    bridge.ShowMessageBox("Ann & Bo: hi", "Movantris 2 KT", OnlineMenus::IconInformation);
    EXPECT_NE(pages.updates[3].find("iconID=\"info\""), std::string::npos);
    EXPECT_NE(pages.updates[3].find("Ann &amp; Bo: hi"), std::string::npos);
    // Requests are already XML, so this one must arrive unchanged, its quotes and brackets not
    // escaped.
    bridge.DispatchRequest("<requestAction id=\"joinServer\"/>");
    EXPECT_EQ(pages.requests, std::vector<std::string>{"<requestAction id=\"joinServer\"/>"});
}

}  // namespace
}  // namespace mv2::mainapp::test
