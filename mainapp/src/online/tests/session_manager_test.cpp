/*
 * Checks the life of the single session manager, how its updates turn pending texts into message
 * boxes, when a spectator's server list refreshes by itself, and the bounded queue that carries
 * datagrams between threads. The manager works on the menus, engine, settings and game fields
 * handed over in a context, so a test that needs another context sets it before the manager is
 * made. Time is moved by the test clock, so ten seconds of updates pass without real waiting.
 */
#include "mainapp/src/online/datagram_queue.h"
#include "mainapp/src/online/tests/online_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace mv2::mainapp::test {
namespace {

using SessionManagerTest = OnlineManagerTest;

TEST_F(SessionManagerTest, PeekNeverCreatesAndInstanceNeedsAContext) {
    EXPECT_EQ(OnlineSessionManager::Peek(), nullptr);
    // With an empty context Instance has to give null and must leave nothing behind for Peek to
    // find.
    OnlineSessionManager::SetContext({});
    EXPECT_EQ(OnlineSessionManager::Instance(), nullptr);
    EXPECT_EQ(OnlineSessionManager::Peek(), nullptr);
    OnlineSessionManager::SetContext({&menus, &engine, &settings, &game, nullptr, 2});
    OnlineSessionManager* m = OnlineSessionManager::Instance();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(OnlineSessionManager::Peek(), m);
    EXPECT_EQ(OnlineSessionManager::Instance(), m);
    OnlineSessionManager::Destroy();
    EXPECT_EQ(OnlineSessionManager::Peek(), nullptr);
    // Destroy takes the voice callbacks back, so the engine keeps no calls into a manager that is
    // gone.
    EXPECT_EQ(engine.voiceCallbacksCleared, 1);
}

TEST_F(SessionManagerTest, ConstructionClearsTheSharedOnlineState) {
    game.pendingErrorText = "left over";
    // The address only serves as a non-null value; there is no server record behind it.
    game.serverBeingJoined = reinterpret_cast<online::ServerRec*>(&game);
    engine.connectionFromNatNeg = true;
    // The call is made for its side effect: the first use constructs the manager.
    manager();
    EXPECT_TRUE(game.pendingErrorText.empty());
    EXPECT_EQ(game.serverBeingJoined, nullptr);
    EXPECT_FALSE(engine.connectionFromNatNeg);
}

TEST_F(SessionManagerTest, OneBoxPerUpdateAndTheErrorFirst) {
    // Both texts are pending at the same time. The first update shows the error and clears just
    // that, the second shows the information, and the third finds nothing, so the count stays at
    // 2.
    manager().infoText() = "Ann: hello";
    game.pendingErrorText = "Unable to retrieve a list of online session servers.  Please click the Refresh button.";
    manager().Update();
    ASSERT_EQ(menus.boxes.size(), 1u);
    EXPECT_EQ(menus.boxes[0].icon, OnlineMenus::IconError);
    EXPECT_EQ(menus.boxes[0].title, "Movantris 2 KT");
    EXPECT_TRUE(game.pendingErrorText.empty());
    manager().Update();
    ASSERT_EQ(menus.boxes.size(), 2u);
    EXPECT_EQ(menus.boxes[1].text, "Ann: hello");
    EXPECT_EQ(menus.boxes[1].icon, OnlineMenus::IconInformation);
    manager().Update();
    EXPECT_EQ(menus.boxes.size(), 2u);
}

TEST_F(SessionManagerTest, ABoxShownFromInsideABoxWaits) {
    struct Menus final : public RecordingMenus {
        void ShowMessageBox(const std::string& text, const std::string& title, int icon) override {
            RecordingMenus::ShowMessageBox(text, title, icon);
            // Limits the nesting to the first box; without it each box would queue another one.
            if (boxes.size() == 1) {
                game->pendingErrorText = "second";
                OnlineSessionManager::Peek()->Update();
            }
        }
        OnlineGameFields* game = nullptr;
    } nesting;
    nesting.game = &game;
    OnlineSessionManager::SetContext({&nesting, &engine, &settings, &game, nullptr, 2});
    manager();
    game.pendingErrorText = "first";
    manager().Update();
    // The inner update came back without a box and left "second" pending, so the text is delayed
    // and not lost.
    ASSERT_EQ(nesting.boxes.size(), 1u);
    EXPECT_EQ(game.pendingErrorText, "second");
    manager().Update();
    ASSERT_EQ(nesting.boxes.size(), 2u);
    EXPECT_EQ(nesting.boxes[1].text, "second");
}

TEST_F(SessionManagerTest, WithoutABrowserNothingIsListedOrRefreshed) {
    settings.GSSpectator = true;
    // 300 updates of 20 ms make 6 s, three times the interval after which a spectator's list would
    // refresh, yet without a browser nothing happens.
    for (int i = 0; i < 300; ++i) {
        manager().Update();
        clock.advanceMs(20);
    }
    EXPECT_TRUE(menus.arrays.empty());
    EXPECT_EQ(manager().browser(), nullptr);
}

TEST_F(SessionManagerTest, ASpectatorRefreshesAnEmptyLanListEveryTwoSeconds) {
    settings.GSSpectator = true;
    manager().RefreshServerList(true);
    ASSERT_NE(manager().browser(), nullptr);
    const int first = menus.count("playerList");  // every refresh empties the player list
    EXPECT_EQ(first, 1);
    // 10 s of updates: a refresh whenever more than 2 s passed and the last search ended.
    for (int t = 0; t < 10000; t += 20) {
        manager().Update();
        clock.advanceMs(20);
    }
    const int lan = menus.count("playerList") - first;
    // Ten seconds hold at most five intervals of 2 s. The lower bound leaves room for searches
    // that are still running when an interval ends.
    EXPECT_GE(lan, 2);
    EXPECT_LE(lan, 5);

    // Internet browsing (an empty list) never refreshes by itself.
    checkAvailability();
    // Ends the LAN browsing first, since a refresh during a running update would merely stop it.
    manager().StopServerBrowsing();
    manager().RefreshServerList(false);
    ASSERT_FALSE(manager().lanBrowse());
    // Read after the refresh, which empties the player list itself and must not be counted.
    const int before = menus.count("playerList");
    for (int t = 0; t < 10000; t += 20) {
        pumpAll();
        manager().Update();
        clock.advanceMs(20);
    }
    EXPECT_EQ(menus.count("playerList"), before);
}

TEST(DatagramQueueTest, DatagramsFromAnotherThreadArriveInOrderAndTheQueueIsBounded) {
    DatagramQueue queue;
    sockaddr_in sender{};
    sender.sin_family = AF_INET;
    std::thread network([&] {
        // Pushes the address of the loop counter, so the queue has to copy the bytes at once; the
        // ten pushes beyond the limit are the ones that get dropped.
        for (uint32_t i = 0; i < DatagramQueue::MaxDatagrams + 10; ++i) queue.Push(&i, sizeof i, sender);
    });
    // Joined before the queue is read, so the size checked next no longer changes.
    network.join();
    EXPECT_EQ(queue.Size(), DatagramQueue::MaxDatagrams);
    uint32_t expected = 0;
    queue.Drain([&](const uint8_t* data, size_t length, const sockaddr_in&) {
        // A failed assertion here leaves just the lambda; the total checked after the drain
        // catches what was skipped.
        ASSERT_EQ(length, sizeof expected);
        uint32_t value;
        std::memcpy(&value, data, sizeof value);
        EXPECT_EQ(value, expected++);
    });
    EXPECT_EQ(expected, DatagramQueue::MaxDatagrams);
    EXPECT_EQ(queue.Size(), 0u);
    // One byte over the limit and a length of zero are both refused.
    std::vector<uint8_t> big(DatagramQueue::MaxDatagramBytes + 1);
    EXPECT_FALSE(queue.Push(big.data(), big.size(), sender));
    EXPECT_FALSE(queue.Push(big.data(), 0, sender));
}

}  // namespace
}  // namespace mv2::mainapp::test
