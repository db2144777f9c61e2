/*
 * Stands between the multiplayer manager and the engine, so that the manager works on records of
 * its own instead of the engine's. Global, Game and Course each lend such a record, filled from
 * the engine's through a table of field pairs, and keep a snapshot of what was lent. The next loan
 * or Sync compares the record with the snapshot and carries only the changed fields back. The
 * other calls pass requests and packets on to the engine object, and the registry reads settle the
 * loans first.
 */
#include "engine/core/form/engine_mp_services.h"

#include "engine/core/debug_log.h"
#include "engine/core/debug_output.h"
#include "engine/core/mv2_game.h"
#include "engine/core/registry_state.h"
#include "engine/core/status_events.h"
#include "engine/core/time_of_day.h"
#include "online/core/endpoints.h"
#include "platform/registry/registry.h"
#include "platform/window/message_box.h"

#include <tuple>

using namespace mv2::mp;

namespace {

// One field of the manager's record and the engine record's field it stands for.
template <class Mirror, class Record, class MirrorField, class RecordField>
struct Link {
    // The pair is held as pointers to members, so one table serves for both directions. The two
    // fields may differ in type, as fill and writeBack convert between them.
    MirrorField Mirror::*mirror;
    RecordField Record::*record;

    void fill(Mirror& m, const Record& r) const { m.*mirror = static_cast<MirrorField>(r.*record); }
    // Only a field the manager changed goes back.
    void writeBack(const Mirror& now, const Mirror& before, Record& r) const {
        if (!(now.*mirror == before.*mirror)) r.*record = static_cast<RecordField>(now.*mirror);
    }
};
// Deduces all four types from the two pointers, so an entry in the tables names nothing but its
// fields.
template <class Mirror, class Record, class MirrorField, class RecordField>
constexpr Link<Mirror, Record, MirrorField, RecordField> link(MirrorField Mirror::*m, RecordField Record::*r) {
    return {m, r};
}

using G = MPGlobalSettings;
using GR = _GlobalDataStruct;
// A field takes part in the exchange only by its entry here: one that is left out is neither
// filled from the engine's record nor written back to it.
const auto kGlobalLinks = std::make_tuple(
    link(&G::GSGameSpyLaunched, &GR::GSGameSpyLaunched), link(&G::GSHostIP, &GR::GSHostIP),
    link(&G::GSOverrideHostIP, &GR::GSOverrideHostIP), link(&G::GSHostPort, &GR::GSHostPort),
    link(&G::GSPlayerName, &GR::GSPlayerName), link(&G::GSGameName, &GR::GSGameName),
    link(&G::GSPassword, &GR::GSPassword), link(&G::GSMaxPlayers, &GR::GSMaxPlayers),
    link(&G::GSEquipID, &GR::GSEquipID), link(&G::GSVoice, &GR::GSVoice),
    link(&G::GSServerSetupLaunched, &GR::GSServerSetupLaunched), link(&G::GSSpectator, &GR::GSSpectator),
    link(&G::MyNameforLAN, &GR::MyNameforLAN), link(&G::MyGenderforLAN, &GR::MyGenderforLAN),
    link(&G::LANRestartIAmClient, &GR::LANRestartIAmClient), link(&G::ListInternetServers, &GR::ListInternetServers),
    link(&G::KardosaBikeIndex, &GR::KardosaBikeIndex), link(&G::KardosaMode, &GR::KardosaMode),
    link(&G::PelotonMode, &GR::PelotonMode), link(&G::IHaveAStaticIP, &GR::IHaveAStaticIP),
    link(&G::GSVOIPEcho, &GR::GSVOIPEcho), link(&G::LANServerMode, &GR::LANServerMode));

using M = MPGameSettings;
using MR = _GameStruct;
// The two sides often name a field differently, such as courseIndex and CourseID or startDistance
// and StartFeet, so check both halves when adding a pair. Steering is left out because Game sets
// it by hand.
const auto kGameLinks = std::make_tuple(
    link(&M::sport, &MR::Sport), link(&M::courseIndex, &MR::CourseID), link(&M::bikeCount, &MR::NumBikes),
    link(&M::ownMultiplayerSlot, &MR::OwnSlot), link(&M::followedBike, &MR::FollowedRider),
    link(&M::raceDistance, &MR::RaceDistFeet), link(&M::startDistance, &MR::StartFeet), link(&M::laps, &MR::Laps),
    link(&M::raceTime, &MR::RaceTime), link(&M::autoStartStop, &MR::AutoStartStop), link(&M::heartRate, &MR::HeartRate),
    link(&M::cadence, &MR::Cadence), link(&M::power, &MR::Power));

using C = MPCourseSettings;
using CR = _CourseDataStruct;
const auto kCourseLinks = std::make_tuple(link(&C::laps, &CR::Laps), link(&C::raceDistance, &CR::FRaceDist),
                                          link(&C::startDistance, &CR::FStartAt), link(&C::startAt, &CR::StartAt),
                                          link(&C::displayName, &CR::DisplayName));

// Unpacks the table and fills one pair after another, in table order.
template <class Links, class Mirror, class Record>
void fillAll(const Links& links, Mirror& mirror, const Record& record) {
    std::apply([&](const auto&... l) { (l.fill(mirror, record), ...); }, links);
}

template <class Links, class Mirror, class Record>
void writeBackAll(const Links& links, const Mirror& now, const Mirror& before, Record& record) {
    std::apply([&](const auto&... l) { (l.writeBack(now, before, record), ...); }, links);
}

// Writes a lent record's changes back, when it was lent and the engine has its record.
template <class Links, class Lent, class Record>
void writeBack(const Links& links, Lent& lent, Record* record) {
    // Comparing with the snapshot keeps the engine's own changes. If laps were lent as 3 and the
    // engine has since set 4, an untouched 3 leaves the 4 alone, while a 5 set by the manager
    // replaces it.
    if (lent.out && record) writeBackAll(links, lent.current, lent.filled, *record);
    // The loan ends even when the engine has no record; the changes are then not kept for a later
    // one.
    lent.out = false;
}

// Writes back what the manager changed, then fills the record afresh and lends it.
template <class Links, class Lent, class Record>
auto& lend(const Links& links, Lent& lent, Record* record) {
    // This must come before the fill, which would otherwise overwrite what the manager changed
    // since the last loan.
    writeBack(links, lent, record);
    // Values the engine's record does not hold (run-time values of the manager's
    // own) stay as the manager left them.
    if (record) fillAll(links, lent.current, *record);
    // Taken after the fill, so that the next comparison finds only what the manager changes from
    // here on.
    lent.filled = lent.current;
    lent.out = true;
    // The same object is lent each time. A reference from an earlier call therefore sees the
    // refilled values as well.
    return lent.current;
}

MV2Game* engine() { return MV2Game::Instance(); }

}  // namespace

EngineMPServices& EngineMPServices::Instance() {
    static EngineMPServices services;
    return services;
}

// Ends all three loans. A linked field changed afterwards through an old reference is not written
// back, and the next loan fills over it, so ask for the record again after a Sync.
void EngineMPServices::Sync() {
    writeBack(kGlobalLinks, global_, MV2Game::GetGlobalData());
    writeBack(kGameLinks, game_, MV2Game::GetGameData());
    writeBack(kCourseLinks, course_, MV2Game::GetCourseData());
}

MPGlobalSettings& EngineMPServices::Global() {
    engine();
    return lend(kGlobalLinks, global_, MV2Game::GetGlobalData());
}

MPGameSettings& EngineMPServices::Game() {
    MV2Game* e = engine();
    // Fetched anew at each loan. With no entry in kGameLinks, a changed steering is never carried
    // back to TurnValue.
    MPGameSettings& game = lend(kGameLinks, game_, MV2Game::GetGameData());
    // The machine's steering is the engine object's turn value, which the manager only reads.
    game.steering = e ? e->TurnValue : 0;
    // Keeps the snapshot equal to the lent record, as lend took it before the steering was set.
    game_.filled.steering = game.steering;
    return game;
}

MPCourseSettings& EngineMPServices::Course() {
    engine();
    return lend(kCourseLinks, course_, MV2Game::GetCourseData());
}

MPCharacter EngineMPServices::Character(int slot) {
    MV2Game* e = engine();
    // Without an engine, without character data or for a slot out of range, the answer is a
    // default character, not an error.
    if (!e || !e->CharacterData || slot < 0 || slot >= kCharacterCount) return {};
    const _CharacterDataStruct& c = (*e->CharacterData)[static_cast<std::size_t>(slot)];
    return {c.Name, c.Gender, c.BikeType};
}

// Goes to the registry state alone; the sport in the game record stays as it is.
void EngineMPServices::SetSettingsSport(int sport) { mv2::core::registryState().registrySport = sport; }

void EngineMPServices::ReadRegistryGlobalData() {
    // The manager's changes must reach the record before the registry is read. Written back later,
    // they would land on top of what was just read. The four reads below sync first for the same
    // reason.
    Sync();
    if (MV2Game* e = engine()) e->ReadRegistryGlobalData(-1);
}

void EngineMPServices::ReadRegistryPersonalData(int profile) {
    Sync();
    if (MV2Game* e = engine()) e->ReadRegistryPersonalData(profile);
}

void EngineMPServices::ReadRegistryGameData() {
    Sync();
    if (MV2Game* e = engine()) e->ReadRegistryGameData();
}

void EngineMPServices::ReadRegistryCourseData() {
    Sync();
    if (MV2Game* e = engine()) e->ReadRegistryCourseData(nullptr);
}

void EngineMPServices::ReadRegistryCharacterData() {
    Sync();
    if (MV2Game* e = engine()) e->ReadRegistryCharacterData();
}

// Returns false, with the course record unchanged, when there is no engine, an index is out of
// range or the table has no name there.
bool EngineMPServices::ReadCourseDisplayName(int sport, int courseIndex) {
    MV2Game* e = engine();
    if (!e || sport < 0 || sport >= kCourseNameSports || courseIndex < 0 || courseIndex >= kCoursesPerSport)
        return false;
    const std::string& name =
        e->CourseNameTable[static_cast<std::size_t>(sport)][static_cast<std::size_t>(courseIndex)];
    if (name.empty()) return false;
    // Set through a loan, like any change of the manager's, and Sync then carries it into the
    // engine's record at once. That Sync also settles the global and game records.
    Course().displayName = name;
    Sync();
    return true;
}

// The riders: the engine's course loading makes them. Until a course with riders
// has loaded there is none, and the calls that name one find nothing to change.

bool EngineMPServices::RidersExist() { return MV2Game::GetBikes() != nullptr; }

std::optional<MPBikeView> EngineMPServices::GetBike(int) { return std::nullopt; }

void EngineMPServices::AddAdditionalLiveBike(int, const std::string&, int, int, const std::string&, float) {}

void EngineMPServices::RemoveLiveBike(int slot) {
    if (MV2Game* engine = MV2Game::GetInstance()) engine->RemoveLiveBike(slot);
}

void EngineMPServices::DeleteBike(int) {}

void EngineMPServices::SetBikeControlMode(int, int) {}

void EngineMPServices::SetBikeRiderName(int, const std::string&) {}

void EngineMPServices::ResetBikeToDistance(int, float) {}

void EngineMPServices::SetBikeFinishTime(int, float) {}

void EngineMPServices::ApplyNetworkState(int, const uint8_t*, size_t) {}

void EngineMPServices::ClearPerBikeEntry(int) {}

void EngineMPServices::RemeasureRiderNames() {}

// False without an engine or before it has a frame timer, so the caller need not tell these cases
// from a stopped timer.
bool EngineMPServices::FrameTimerRunning() {
    const MV2Game* e = MV2Game::GetInstance();
    return e && e->FrameTimer && e->FrameTimer->running;
}

int EngineMPServices::CourseLoadingProgress() { return 0; }

// The engine's handler takes pointers to mutable text, hence the casts; the strings are handed on
// without a copy.
void EngineMPServices::ProcessGameSpyCreatePlayer(int slot, const char* first, const char* second) {
    if (MV2Game* e = engine())
        e->ProcessGameSpyCreatePlayer(static_cast<unsigned>(slot), const_cast<char*>(first), const_cast<char*>(second));
}

void EngineMPServices::ProcessGameSpyDeletePlayer(int slot) {
    if (MV2Game* e = engine()) e->ProcessGameSpyDeletePlayer(static_cast<unsigned>(slot));
}

void EngineMPServices::ProcessGameSpyVOIP(int slot, const uint8_t* data, int length) {
    // The length becomes unsigned below, where -1 would turn into 4294967295, so a negative one is
    // dropped first. The player list does the same.
    if (MV2Game* e = engine(); e && length >= 0)
        e->ProcessGameSpyVOIP(slot, const_cast<uint8_t*>(data), static_cast<unsigned>(length));
}

void EngineMPServices::ProcessGameSpyPlayerList(const uint8_t* data, int length) {
    if (MV2Game* e = engine(); e && length >= 0)
        e->ProcessGameSpyPlayerList(const_cast<uint8_t*>(data), static_cast<unsigned>(length));
}

// The values fill MPVoiceRoad by position, so their order here must follow the order of its
// members. Without an engine it is returned with default values.
mv2::mp::MPVoiceRoad EngineMPServices::VoiceRoad() {
    const MV2Game* e = MV2Game::GetInstance();
    if (!e) return {};
    return {e->GetGameSpyVOIPSocket(), e->GetGameSpyVOIPConnection(), e->GetGameSpyVOIPCaptureDevice(),
            e->GetGameSpyVOIPPlaybackDevice(), e->GetIsConnectionFromNatNeg()};
}

void EngineMPServices::SetGameSocket(int socket) {
    if (MV2Game* e = engine()) e->ServerSession.GameSocket = socket;
}

// The leading :: picks the free function. Without it the name would find this method, which would
// call itself without end.
void EngineMPServices::ReportStatusEventCode(int type, uint32_t code) { ::ReportStatusEventCode(type, code); }

int EngineMPServices::TimeOfDaySeconds() {
    CTimeOfDay now;
    now.SetToNow();
    return now.seconds();
}

void EngineMPServices::DebugLog(const std::string& line) { WriteDebugLog(line.c_str(), nullptr, 0, false, 0, true); }

void EngineMPServices::ConsoleLog(const std::string& line) { mv2::core::OutputDebugText(line); }

// Reads the machine-wide registry value named "SecretKey_" and the game's name, so a game called
// "abc" looks for "SecretKey_abc". If the key does not open or the value cannot be read within
// kMaxKey, the result is an empty string.
std::string EngineMPServices::ReportingSecretKey(const std::string& gameName) {
    // The service gives each game name its key; it belongs to the installation.
    constexpr size_t kMaxKey = 64;
    mv2::registry::Key key;
    std::string value;
    // The order of the two tests matters: the value is read only from a key that did open.
    if (mv2::registry::Key::open(mv2::registry::Hive::LocalMachine, mv2::online::OnlineEndpointsKey, key,
                                 mv2::registry::Store::Instance()) != mv2::registry::Success ||
        key.readString("SecretKey_" + gameName, value, kMaxKey) != mv2::registry::Success)
        return {};
    return value;
}

void EngineMPServices::WarningBeep() { mv2::window::messageBeep(mv2::window::MB_ICONERROR); }
