/*
 * Produces a machine id that persists in the registry, creating and storing one when no usable
 * value is found. The stored text has dashes, while callers get it without them, so each call
 * rebuilds the shared static buffer from the dashed form before compacting it in place.
 */
#include "online/core/machine_id.h"

#include "online/core/online_clock.h"
#include "online/core/park_miller.h"
#include "platform/registry/registry.h"

#include <cstring>
#include <ctime>
#include <string>

#include <x86intrin.h>

namespace mv2::online {

UniqueIdFunction UniqueIdHook = &OnlineUniqueId;

namespace {

constexpr const char* registrationKey = "Software\\GameSpy\\GameSpy 3D\\Registration";
constexpr const char* valueName = "Crypt";
// Four groups of four characters and three dashes: 16 + 3 = 19.
constexpr size_t dashedLength = 19;

char idBuffer[261];
registry::Store* injectedStore = nullptr;

registry::Store& store() { return injectedStore ? *injectedStore : registry::Store::Instance(); }

uint32_t processorClock() {
#if defined(__x86_64__) || defined(__i386__)
    return static_cast<uint32_t>(__rdtsc());
#else
    // Zero leaves the XOR in the seed unchanged, so the other clocks still count.
    return 0;
#endif
}

}  // namespace

void OnlineMakeDashedId(char* out) {
    static const char alphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const uint64_t counter = OnlineMicroseconds();
    // This reseeds the client-wide generator, so its sequence restarts for every other user too.
    OnlineRandSeed(static_cast<uint32_t>(std::time(nullptr)) ^ processorClock() ^ OnlineTicks() ^
                   (static_cast<uint32_t>(counter) ^ static_cast<uint32_t>(counter >> 32)));
    for (size_t i = 0; i < dashedLength; ++i) {
        // Dashes consume no draw, so one id takes 16 steps of the generator.
        out[i] = (i == 4 || i == 9 || i == 14) ? '-' : alphabet[static_cast<uint32_t>(OnlineRandNext()) % 62];
    }
    out[dashedLength] = '\0';
}

namespace {

// Reads the stored id into the buffer; false when it is missing or not 19 characters.
bool readStoredId(registry::Key& key) {
    std::string value;
    if (key.readString(valueName, value, sizeof idBuffer) != registry::Success) return false;
    if (value.size() != dashedLength) return false;
    std::memcpy(idBuffer, value.c_str(), dashedLength + 1);
    return true;
}

}  // namespace

void OnlineSetMachineIdStore(registry::Store* s) { injectedStore = s; }

const char* OnlineUniqueId(const char* /*gameName*/) {
    registry::Key key;
    const bool opened =
        registry::Key::open(registry::Hive::CurrentUser, registrationKey, key, store()) == registry::Success;
    if (!opened || !readStoredId(key)) {
        OnlineMakeDashedId(idBuffer);
        // A key that opened but held a bad value is reused; otherwise it is created. If that fails
        // too, the id is still returned but not stored.
        if (opened ||
            registry::Key::create(registry::Hive::CurrentUser, registrationKey, key, store()) == registry::Success) {
            key.setString(valueName, idBuffer);
        }
    }
    key.close();
    // The registry keeps the dashed form; callers see the four groups joined.
    std::memmove(idBuffer + 4, idBuffer + 5, 4);
    std::memmove(idBuffer + 8, idBuffer + 10, 4);
    // Five bytes, to bring the NUL along: "abcd-efgh-ijkl-mnop" ends as "abcdefghijklmnop". The
    // moves must run front to back, as each one overwrites part of the preceding group's source.
    std::memmove(idBuffer + 12, idBuffer + 15, 5);
    return idBuffer;
}

}  // namespace mv2::online
