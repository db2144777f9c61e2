/*
 * Checks how profile information is fetched, validated and cached. A look-up is answered from the
 * cache or by a request to the simulated service, and the result reaches the test through the
 * onProfile callback and its log. Destroying a session that was signed in writes the cache to
 * gp.info, and creating a session reads it back. The cache tests therefore write the file before
 * createSession() and read it after PresenceDestroySession(). Several of them feed in broken files
 * to show that nothing is taken from those.
 */
#include "online/presence/tests/presence_fixture.h"

#include <fstream>
#include <sstream>

namespace mv2::online::test {
namespace {

using testing::keyValue;

class ProfilesTest : public PresenceTest {
protected:
    void SetUp() override {
        PresenceTest::SetUp();
        service.addAccount({"Sculler",
                            "s@example.com",
                            "oars",
                            300,
                            301,
                            "Sculler7",
                            {{"firstname", "Sam"},
                             {"lastname", "Skiff"},
                             {"sex", "1"},
                             {"lon", "1.5"},
                             {"lat", "2.5"},
                             {"loc", "Lakeside"},
                             {"birthday", packed(14, 7, 1990)}}});
    }
    void signIn() {
        createSession();
        ASSERT_EQ(login(), PresenceNoError);
    }
    int requests() const {
        int n = 0;
        // rfind with position 0 matches at the very start, so this counts messages that begin with
        // the key and not those that merely contain it.
        for (const auto& m : service.received()) n += m.rfind("\\getprofile\\", 0) == 0;
        return n;
    }
    static std::string packed(int day, int month, int year) {
        // The day sits in the top byte, the month in the next one and the year in the low 16 bits.
        // 14.7.1990 becomes 14 * 16777216 + 7 * 65536 + 1990 = 235341766.
        return std::to_string((uint32_t(day) << 24) | (uint32_t(month) << 16) | uint32_t(year));
    }
    std::string cacheText() const {
        // A file that cannot be opened gives an empty string, not an error.
        std::ifstream in(dataRoot.path() / "gp.info");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Replaces the whole file. The temporary stream closes at the end of the statement, so the
    // text is on disk before the next session is created.
    void writeCache(const std::string& text) const { std::ofstream(dataRoot.path() / "gp.info") << text; }
};

TEST_F(ProfilesTest, ASecondLookUpComesFromTheCache) {
    signIn();
    // The first 1 allows an answer from the cache; the second makes the call wait for the answer,
    // so the log can be checked straight away.
    ASSERT_EQ(PresenceRequestProfileInfo(&session, 300, 1, 1, &onProfile, &log), PresenceNoError);
    ASSERT_EQ(PresenceRequestProfileInfo(&session, 300, 1, 1, &onProfile, &log), PresenceNoError);
    EXPECT_EQ(requests(), 1);
    ASSERT_EQ(log.profiles.size(), 2u);
    for (const ProfileInfoReply& r : log.profiles) {
        EXPECT_EQ(r.result, PresenceNoError);
        EXPECT_EQ(r.profile, 300);
        EXPECT_STREQ(r.nick, "Sculler");
        EXPECT_STREQ(r.firstName, "Sam");
        EXPECT_STREQ(r.lastName, "Skiff");
        EXPECT_EQ(r.sex, PresenceFemale);
        EXPECT_EQ(r.birthDay, 14);
        EXPECT_EQ(r.birthMonth, 7);
        EXPECT_EQ(r.birthYear, 1990);
        EXPECT_EQ(r.icqNumber, -1) << "missing: unknown";
    }
    EXPECT_FLOAT_EQ(log.profiles[0].longitude, 1.5f);
    EXPECT_STREQ(log.profiles[0].place, "Lakeside");
    EXPECT_EQ(keyValue(service.received().back(), "sesskey"), "10100");
    ASSERT_EQ(PresenceRequestProfileInfo(&session, 300, 0, 1, &onProfile, &log), PresenceNoError);
    EXPECT_EQ(requests(), 2) << "without the cache it asks again";
}

TEST_F(ProfilesTest, AReplyWithoutSignatureIsRefused) {
    signIn();
    // Keeps the service silent, so the reply written by hand below is the only one the request
    // gets.
    service.answerProfiles = false;
    ASSERT_EQ(PresenceRequestProfileInfo(&session, 300, 0, 0, &onProfile, &log), PresenceNoError);
    // The request has just taken the latest id, so it is one less than the next to be given out.
    // The reply must carry it to be matched with the request.
    const int id = record()->nextOperationId - 1;
    service.send("\\pi\\\\profileid\\300\\nick\\Sculler\\firstname\\Sam\\id\\" + std::to_string(id) + "\\final\\");
    processFor(3);
    EXPECT_EQ(PresenceErrorCodeOf(&session), PresenceErrorParse);
    // The callback still runs once for the failed request. It reports a network error, while the
    // session itself keeps the more exact parse error.
    ASSERT_EQ(log.profiles.size(), 1u);
    EXPECT_EQ(log.profiles[0].result, PresenceNetworkError);
    EXPECT_STREQ(log.profiles[0].nick, "") << "a failed reply is zeroed";
}

TEST_F(ProfilesTest, BirthdaysMustBeDates) {
    // 1900 is divisible by 100 but not by 400, so it has no 29 February, while 2000 has one.
    // 6.6.2079 is the last date accepted and the day after it is refused. All zeros pass as no
    // birthday, but a month of 0 beside a real day does not.
    const struct {
        int day, month, year;
        int result;
    } cases[] = {{29, 2, 1900, PresenceParameterError}, {29, 2, 2000, PresenceNoError},
                 {31, 4, 1990, PresenceParameterError}, {6, 6, 2079, PresenceNoError},
                 {7, 6, 2079, PresenceParameterError},  {0, 0, 0, PresenceNoError},
                 {1, 0, 1990, PresenceParameterError},  {1, 13, 1990, PresenceParameterError}};
    signIn();
    int profile = 400;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.day) + "." + std::to_string(c.month) + "." + std::to_string(c.year));
        // Each case gets a profile number of its own, from 400 up, because the look-up allows the
        // cache and could otherwise return an earlier case's answer.
        service.addAccount({"B" + std::to_string(profile),
                            "b@example.com",
                            "x",
                            profile,
                            profile,
                            "",
                            {{"birthday", packed(c.day, c.month, c.year)}}});
        log.profiles.clear();
        EXPECT_EQ(PresenceRequestProfileInfo(&session, profile, 1, 1, &onProfile, &log), c.result);
        ASSERT_EQ(log.profiles.size(), 1u);
        EXPECT_EQ(log.profiles[0].result, c.result);
        if (c.result) {
            EXPECT_STREQ(PresenceErrorText(&session), "Invalid date.");
        }
        ++profile;
    }
}

TEST_F(ProfilesTest, TheCacheKeepsProfilesFromOneRunToTheNext) {
    signIn();
    ASSERT_EQ(PresenceRequestProfileInfo(&session, 300, 1, 1, &onProfile, &log), PresenceNoError);
    // The file is written here, so its text can only be read afterwards.
    PresenceDestroySession(&session);
    const std::string text = cacheText();
    EXPECT_EQ(text.rfind("2\n", 0), 0u);
    // Searching for the lines as one piece checks their order as well as their values.
    EXPECT_NE(text.find("[300]\nvalid=1\nnick=Sculler\nuniquenick=Sculler7\nemail=s@example.com\nfirstname=Sam\n"),
              std::string::npos)
        << text;
    // The sex is stored as a word, although the service sent it as "1".
    EXPECT_NE(text.find("sex=Female\n"), std::string::npos);

    createSession();  // no login: the answer must come from the file
    log.profiles.clear();
    ASSERT_EQ(PresenceRequestProfileInfo(&session, 300, 1, 1, &onProfile, &log), PresenceNoError);
    ASSERT_EQ(log.profiles.size(), 1u);
    const ProfileInfoReply& r = log.profiles[0];
    EXPECT_STREQ(r.nick, "Sculler");
    EXPECT_STREQ(r.lastName, "Skiff");
    EXPECT_EQ(r.sex, PresenceFemale);
    EXPECT_EQ(r.birthYear, 1990);
    EXPECT_EQ(r.longitude, 0.0f) << "longitude, latitude and place are not kept";
    EXPECT_EQ(r.latitude, 0.0f);
    EXPECT_STREQ(r.place, "");
}

TEST_F(ProfilesTest, AnEntryWithOnlyItsUserIdMakesAProfileWithoutInformation) {
    // Without a "valid=1" line the entry gives the profile a user id but no information block, so
    // info must be checked for null before use.
    writeCache("2\n[77]\nuserid=88\n\n");
    createSession();
    PresenceProfile* p = PresenceFindProfile(record(), 77);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->userId, 88);
    EXPECT_EQ(p->info, nullptr);
}

TEST_F(ProfilesTest, AnOldCacheIsIgnoredAndReplaced) {
    writeCache("1\n[77]\nuserid=88\n\n");
    // Signs in and does not merely create a session, because it is a connected session that
    // replaces the file.
    signIn();
    EXPECT_EQ(PresenceFindProfile(record(), 77), nullptr);
    PresenceDestroySession(&session);
    EXPECT_EQ(cacheText().rfind("2\n", 0), 0u);
}

TEST_F(ProfilesTest, ACutOrHostileCacheIsRefusedWhole) {
    // The first three cases begin with a sound entry for profile 77, which must be dropped with
    // the rest: parsing must finish before anything is taken over. The value of 600 characters is
    // over the limit of 512. The NUL case passes its length of 19, since the string would
    // otherwise end at the NUL.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"cut inside an entry", "2\n[77]\nuserid=88\n\n[78]\nvalid=1\nnick=Ca"},
        {"cut after a line", "2\n[77]\nuserid=88\n\n[78]\nvalid=1\n"},
        {"an entry without its id", "2\n[77]\nuserid=88\n\n[seventy]\nuserid=1\n\n"},
        {"an id beyond 32 bits", "2\n[99999999999]\nuserid=1\n\n"},
        {"a line without =", "2\n[77]\nuserid=88\nnonsense\n\n"},
        {"a value over 512 characters", "2\n[77]\nnick=" + std::string(600, 'n') + "\n\n"},
        {"a NUL byte", std::string("2\n[77]\nuserid=8\0"
                                   "8\n\n",
                                   19)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeCache(c.text);
        createSession();
        EXPECT_EQ(PresenceFindProfile(record(), 77), nullptr) << "nothing of it is taken";
        PresenceDestroySession(&session);
    }
    // The next connected session writes a sound file in its place.
    writeCache(cases[0].text);
    signIn();
    PresenceDestroySession(&session);
    // Only the version line is left, so not even the sound entry before the cut has survived.
    EXPECT_EQ(cacheText(), "2\n");
}

TEST_F(ProfilesTest, AValueWithALineBreakStaysOneLineInTheCache) {
    // Written as it is, this nick would put a "userid=5" line of its own into the entry. The break
    // becomes a space in the file, so the user id read back stays 0 and the nick comes back as one
    // line.
    service.addAccount({"Evil\nuserid=5", "e@example.com", "x", 500, 0, "", {}});
    signIn();
    ASSERT_EQ(PresenceRequestProfileInfo(&session, 500, 1, 1, &onProfile, &log), PresenceNoError);
    PresenceDestroySession(&session);
    createSession();
    PresenceProfile* p = PresenceFindProfile(record(), 500);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->userId, 0);
    ASSERT_NE(p->info, nullptr);
    EXPECT_STREQ(p->info->nick, "Evil userid=5");
}

}  // namespace
}  // namespace mv2::online::test
