// Game messages of the multiplayer races: the header, then the reader its identifier names.
#include "engine/mp/game_messages.h"
#include "engine/mp/message_header.h"
#include "fuzz/fuzz_target.h"

// Reads the common header first and uses its identifier to pick one body reader. Each reader gets
// the whole message again, header included, with its full length, not the remainder after the
// header. The seeds are made by the builders of the same message family, so fuzzing starts from
// well-formed messages and mutates from there.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* d, std::size_t n) {
    using namespace mv2::mp;
    const auto header = ReadMessageHeader(d, n);
    if (!header) return 0;
    // The cast does not check the wire value, so id may hold a number that matches no enumerator;
    // the default branch takes those.
    const auto id = static_cast<MV2MessageId>(header->messageId);
    switch (id) {
        case MV2CLIENT_SEND_READY: ReadReady(d, n); break;
        case MV2CLIENT_SEND_LIVE_STATE: ReadClientLiveState(d, n); break;
        case MV2CLIENT_SEND_VERSION_AND_EQUIPID: ReadVersionAndEquipId(d, n); break;
        // Both directions share one reader here, which is why the identifier is passed along with
        // the bytes.
        case MV2CLIENT_SEND_STATIC_DATA:
        case MV2SERVER_SEND_CLIENT_STATIC_DATA: ReadStaticData(d, n, id); break;
        case MV2SERVER_SEND_LIVE_STATE: ReadServerLiveState(d, n); break;
        case MV2SERVER_SEND_RESTART_NEW_COURSE: ReadRestartNewCourse(d, n); break;
        case MV2SERVER_SEND_PLAYER_STATUS: ReadPlayerStatus(d, n); break;
        case MV2SERVER_SEND_ALL_LIVE_STATES: ReadAllLiveStates(d, n); break;
        case MV2SERVER_SEND_SERVER_DATA: ReadSessionData(d, n); break;
        case MV2CLIENT_SEND_CREATE_VOICE_PLAYER:
            // The two strings exist only when the read succeeded, so AvatarTextureText runs inside
            // the condition.
            if (auto voice = ReadCreateVoicePlayer(d, n))
                AvatarTextureText(voice->first.c_str(), voice->second.c_str());
            break;
        case MV2SERVER_SEND_VOICE_PLAYER_LIST:
        case MV2SEND_VOICE_DATA: ReadBlob(d, n, id); break;
        case MV2SERVER_SEND_ADD_NEW_PLAYER:
        case MV2SERVER_SEND_CHANGE_PLAYER: ReadAvatar(d, n, id); break;
        case MV2SERVER_SEND_FINISH_TIME:
        case MV2CLIENT_SEND_FINISH_TIME: ReadFinishTime(d, n, id); break;
        case MV2CLIENT_SEND_GRADES: ReadGrades(d, n); break;
        // Identifiers without a case of their own end here, such as MV2SERVER_SEND_START, which
        // the first seed carries.
        default: ReadEmpty(d, n, id); break;
    }
    return 0;
}

std::vector<mv2::fuzz::Bytes> mv2::fuzz::seeds() {
    using namespace mv2::mp;
    const uint64_t t = 123456789;
    // The empty braces give every field a defined value, so the seeds do not vary between runs.
    MV2LiveState live{};
    MV2PlayerRecord player{};
    MV2SessionData session{};
    MV2AvatarRecord avatar{};
    const uint8_t voice[] = {1, 2, 3, 4, 5};
    std::array<float, kMaxSlots> grades{};
    grades[3] = 4.5f;
    return {BuildEmpty(t, MV2SERVER_SEND_START),
            BuildReady(t, 3),
            BuildClientLiveState(t, live),
            BuildVersionAndEquipId(t, 2, 105, 7),
            BuildStaticData(t, MV2CLIENT_SEND_STATIC_DATA, player),
            BuildServerLiveState(t, live, 40),
            BuildRestartNewCourse(t, 4),
            BuildPlayerStatus(t, 1, 2, 3),
            BuildAllLiveStates(t, {live, live}, {}),
            BuildSessionData(t, session),
            BuildCreateVoicePlayer(t, "bike\\path", "rider\\path"),
            BuildBlob(t, MV2SEND_VOICE_DATA, voice, sizeof voice),
            BuildAvatar(t, MV2SERVER_SEND_ADD_NEW_PLAYER, avatar),
            BuildFinishTime(t, MV2CLIENT_SEND_FINISH_TIME, 5, 3600.5f),
            BuildGrades(t, grades)};
}
