/*
 * Fills a table of engine functions by their exported names and wraps the engine's recorded rides
 * in an owning object. RaceHistory::Create obtains a handle from the engine, the later methods
 * hand it back with each call, and the destructor gives it up. Those methods call the table's
 * entries without a check, so the table must be filled first. A history keeps only a reference to
 * the table, which therefore has to outlive it.
 */
#include "mainapp/src/server/server_engine.h"

#include "platform/dynlib/dynlib.h"

namespace mv2::mainapp {

namespace {

// F is deduced from the table's field, so the symbol takes that field's signature; the lookup goes
// by name alone and cannot notice a function whose parameters differ.
template <typename F>
bool Bind(const mv2::DynLib& library, const char* name, F& to) {
    to = library.function<F>(name);
    return to != nullptr;
}

}  // namespace

// A table without the address check reports no record as the server's own.
bool ServerEngine::IsServer(const PlayerRecord& record) const {
    return IsServerAddress && IsServerAddress(record.address, record.port);
}

// The chain stops at the first missing function and the entries after it keep what they held, so
// the table is complete only when this returns true.
bool BindServerEngine(const mv2::DynLib& library, ServerEngine& e) {
    return Bind(library, "MV2EngineMPGetStateChanges", e.MPGetStateChanges) &&
           Bind(library, "MV2EngineMPGetNewPlayerList", e.MPGetNewPlayerList) &&
           Bind(library, "MV2EngineMPGetNewCourseData", e.MPGetNewCourseData) &&
           Bind(library, "MV2EngineMPSendClientData", e.MPSendClientData) && Bind(library, "MV2EngineMPEnd", e.MPEnd) &&
           Bind(library, "MV2KT_SetHostSessionParams", e.SetHostSessionParams) &&
           Bind(library, "MV2KT_HostSendRestart", e.HostSendRestart) &&
           Bind(library, "MV2KT_HostSendRestartNewCourse", e.HostSendRestartNewCourse) &&
           Bind(library, "MV2KT_HostSendAddNewPlayer", e.HostSendAddNewPlayer) &&
           Bind(library, "MV2KT_HostRemovePlayer", e.HostRemovePlayer) &&
           Bind(library, "MV2KT_HostBroadcastAllPlayerData", e.HostBroadcastAllPlayerData) &&
           Bind(library, "MV2KT_HostSendChangePlayer", e.HostSendChangePlayer) &&
           Bind(library, "MV2KT_HostSendClientFinishTime", e.HostSendClientFinishTime) &&
           Bind(library, "MV2KT_HostTakeDroppedSlots", e.HostTakeDroppedSlots) &&
           Bind(library, "MV2KT_HistoryCreate", e.HistoryCreate) &&
           Bind(library, "MV2KT_HistoryDestroy", e.HistoryDestroy) &&
           Bind(library, "MV2KT_HistoryLoad", e.HistoryLoad) && Bind(library, "MV2KT_HistorySave", e.HistorySave) &&
           Bind(library, "MV2KT_HistoryAddSample", e.HistoryAddSample) &&
           Bind(library, "MV2KT_HistoryRewind", e.HistoryRewind) &&
           Bind(library, "MV2KT_HistoryStateAtTime", e.HistoryStateAtTime) &&
           Bind(library, "MV2KT_IsServerAddress", e.IsServerAddress) &&
           Bind(library, "MV2EngineGetDataFolder", e.GetDataFolder) &&
           Bind(library, "MV2KT_WriteLANServerSettings", e.WriteLANServerSettings);
}

std::unique_ptr<RaceHistory> RaceHistory::Create(const ServerEngine& engine) {
    void* handle = engine.HistoryCreate ? engine.HistoryCreate() : nullptr;
    if (!handle) return nullptr;
    // The constructor is private, so make_unique could not reach it.
    return std::unique_ptr<RaceHistory>(new RaceHistory(engine, handle));
}

RaceHistory::~RaceHistory() { engine_.HistoryDestroy(handle_); }

bool RaceHistory::Load(const std::string& path) { return engine_.HistoryLoad(handle_, path.c_str()) != 0; }

bool RaceHistory::Save(const std::string& path, float totalSeconds) {
    // The distance and the free-steering value are passed as 0; only the total time comes from the
    // caller.
    return engine_.HistorySave(handle_, path.c_str(), 0, totalSeconds, 0) != 0;
}

void RaceHistory::AddSample(float speed, float seconds) { engine_.HistoryAddSample(handle_, speed, seconds); }

void RaceHistory::Rewind() { engine_.HistoryRewind(handle_); }

void RaceHistory::StateAt(float seconds, float& speed, int32_t& first, int32_t& second) {
    engine_.HistoryStateAtTime(handle_, seconds, &speed, &first, &second);
}

}  // namespace mv2::mainapp
