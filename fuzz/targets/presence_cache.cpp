// The profile cache file ("gp.info") a presence session reads when it is made.
#include "fuzz/fuzz_target.h"
#include "online/availability/availability.h"
#include "online/core/endpoints.h"
#include "online/core/host_lookup.h"
#include "online/presence/presence_session.h"

#include <fstream>
#include <iterator>

namespace {

using namespace mv2::online;

// A session needs the service up; with no address to ask, the check says it is.
void serviceUp() {
    // The resolver, endpoints and availability result outlast a call, so one setup serves the
    // seeds and every input in the process.
    static bool done = false;
    if (done) return;
    done = true;
    // Every lookup yields INADDR_NONE, so the availability check has no host to contact. The
    // resolver has to be in place before the check starts.
    SetHostResolver([](const char*) { return uint32_t(0xFFFFFFFF); });
    OnlineEndpoints e = OnlineDefaultEndpoints();
    e.availabilityHost = "nowhere.invalid";
    OnlineSetEndpoints(e);
    AvailabilityCheckStart("mv2ktrow");
    AvailabilityCheckPoll();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    serviceUp();
    const std::string file = mv2::fuzz::writeScratchFile("gp.info", {data, size});
    // The path must be set before the session is created, because creation is when the file is
    // read.
    PresenceSetCacheFile(file.c_str());
    PresenceSession* session = nullptr;
    if (PresenceCreateSession(&session, 12350, 1, 0) == PresenceNoError) PresenceDestroySession(&session);
    return 0;
}

std::vector<mv2::fuzz::Bytes> mv2::fuzz::seeds() {
    serviceUp();
    // An empty file, so the seed holds just the profiles added below.
    const std::string file = writeScratchFile("seed.info", {});
    PresenceSetCacheFile(file.c_str());
    PresenceSession* session = nullptr;
    std::vector<Bytes> seeds;
    if (PresenceCreateSession(&session, 12350, 1, 0) != PresenceNoError) return seeds;
    ProfileInfo info{};
    // Writable arrays, as info holds plain char pointers into them; they live until the function
    // returns.
    char nick[] = "Rider", email[] = "rider@example.com", first[] = "Ann", last[] = "Oar";
    info.nick = nick;
    info.email = email;
    info.firstName = first;
    info.lastName = last;
    info.sex = PresenceFemale;
    info.birthDay = 14;
    info.birthMonth = 7;
    info.birthYear = 1990;
    PresenceStoreInfo(PresenceGetProfile(session, 100), &info);
    // Profile 200 gets a user id but no stored info, so the written cache covers both kinds of
    // entry.
    PresenceGetProfile(session, 200)->userId = 201;
    // The write has to come before the session is destroyed, and the file is read back only after
    // that.
    PresenceWriteCache(session);
    PresenceDestroySession(&session);
    std::ifstream in(file, std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    seeds.push_back(bytesOf("2\n[77]\nuserid=88\n\n"));
    return seeds;
}
