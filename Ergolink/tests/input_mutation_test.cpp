// Seeded mutation loops over what a machine or the host hands the library:
// the CSAFE reply reader gets damaged, cut, spliced and repeated replies; the
// grade and speed setters and every grade encoder get any float at all. They
// run for a bounded time under the sanitizers; a fault shows as a sanitizer
// report or a broken invariant. The seed is fixed, so a failure repeats.

#include "Ergolink/Ergolink.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/physics.h"
#include "Ergolink/devices/computrainer/computrainer_protocol.h"
#include "Ergolink/devices/csafe/csafe_frame.h"
#include "Ergolink/devices/csafe/csafe_module.h"
#include "Ergolink/devices/input/input_devices.h"
#include "Ergolink/devices/lat/lat_trainer.h"
#include "Ergolink/devices/reference/reference_machine.h"

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

using namespace ergolink;
using csafe::Bytes;

using steady = std::chrono::steady_clock;
constexpr auto kBudget = std::chrono::milliseconds(1500);
constexpr int kMaxRounds = 20000;

// Runs `round` with a fresh number each time until the budget or the count runs out.
template <class Round>
void mutationLoop(uint32_t seed, Round round) {
    std::mt19937 random(seed);
    const auto end = steady::now() + kBudget;
    for (int i = 0; i < kMaxRounds && steady::now() < end; ++i) round(random);
}

// Replies as machines send them, stuffing included.
std::vector<Bytes> replyCorpus() {
    using namespace csafe;
    return {
        buildFrame({0x05, kGetSpeed, 3, 0xC8, 0x00, 0x11, kGetHeartRate, 1, 0x8C}),
        buildFrame({0x85, kGetSpeed, 3,         0xF0, 0x00, 0x11, kGetCadence, 3,           90, 0, 0x52, kGetHeartRate,
                    1,    0xF1,      kGetPower, 3,    0xF2, 0x00, 0x58,        kGetProgram, 2,  1, 6}),
        buildFrame({0x01}),
        buildFrame({0x06, kGetHeartRate, 1, 120}),
    };
}

Bytes mutate(std::mt19937& random, const std::vector<Bytes>& corpus) {
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    Bytes bytes = corpus[pick(corpus.size())];
    const int edits = 1 + int(pick(4));
    for (int e = 0; e < edits; ++e) {
        switch (pick(6)) {
            case 0:
                if (!bytes.empty()) bytes[pick(bytes.size())] ^= uint8_t(1u << pick(8));
                break;
            case 1:
                if (!bytes.empty()) bytes[pick(bytes.size())] = uint8_t(0xF0 + pick(4));  // a flag byte
                break;
            case 2: bytes.insert(bytes.begin() + long(pick(bytes.size() + 1)), uint8_t(pick(256))); break;
            case 3:
                if (!bytes.empty()) bytes.erase(bytes.begin() + long(pick(bytes.size())));
                break;
            case 4: {  // splice another reply in
                const Bytes& other = corpus[pick(corpus.size())];
                bytes.insert(bytes.begin() + long(pick(bytes.size() + 1)), other.begin(), other.end());
                break;
            }
            default:  // repeat a run
                if (!bytes.empty()) {
                    const size_t from = pick(bytes.size());
                    const Bytes run(bytes.begin() + long(from), bytes.end());
                    bytes.insert(bytes.end(), run.begin(), run.end());
                }
                break;
        }
    }
    return bytes;
}

TEST(InputMutation, CsafeReplyReader) {
    const std::vector<Bytes> corpus = replyCorpus();
    csafe::ReplyReader reader;
    mutationLoop(20240611, [&](std::mt19937& random) {
        const Bytes bytes = mutate(random, corpus);
        // Fed in pieces, as reads bring them.
        size_t at = 0;
        while (at < bytes.size()) {
            const size_t n = std::min<size_t>(bytes.size() - at, 1 + random() % 40);
            if (const std::optional<csafe::Reply> reply = reader.feed({bytes.data() + at, n})) {
                for (const csafe::Field& field : reply->fields) ASSERT_LE(field.data.size(), csafe::kMaxFrame);
                (void)reply->find(csafe::kGetSpeed);
            }
            at += n;
            ASSERT_LE(reader.held(), csafe::kMaxFrame * 2);
        }
        // The same bytes through the one-frame reader and the un-stuffing.
        Bytes copy = bytes;
        while (std::optional<Bytes> frame = csafe::takeFrame(copy)) ASSERT_TRUE(csafe::frameValid(*frame));
        Bytes raw = bytes;
        if (!raw.empty()) {
            ASSERT_LE(csafe::CSAFEUnstuff(raw.data(), raw.size()), raw.size());
        }
    });
}

// Any 32 bits as a float, with the awkward ones often.
float anyFloat(std::mt19937& random) {
    static constexpr float kAwkward[] = {std::numeric_limits<float>::quiet_NaN(),
                                         std::numeric_limits<float>::infinity(),
                                         -std::numeric_limits<float>::infinity(),
                                         std::numeric_limits<float>::max(),
                                         -std::numeric_limits<float>::max(),
                                         3e9f,
                                         -3e9f,
                                         214748364.0f,
                                         0.0f,
                                         -0.15f};
    if (random() % 4 == 0) return kAwkward[random() % std::size(kAwkward)];
    return std::bit_cast<float>(static_cast<uint32_t>(random()));
}

TEST(InputMutation, GradeAndSpeedSetters) {
    InitComStuff();
    ComStuffSetBodyWeight(165, false);
    float lastGood = 0.0f;
    HLDXSetGradeValue(lastGood, 0);
    mutationLoop(7, [&](std::mt19937& random) {
        const float value = anyFloat(random);
        HLDXSetGradeValue(value, 0);
        if (std::isfinite(value)) lastGood = value;
        ASSERT_EQ(std::bit_cast<uint32_t>(HLDXGetGradeValue(0)), std::bit_cast<uint32_t>(lastGood))
            << "a grade that is no number keeps the last good one";
        HLDXSetSpeed(value, 0);
        ASSERT_TRUE(std::isfinite(HLDXGetSpeed(0)));

        // Every encoder, with the stored grade and with the raw value.
        for (const float grade : {HLDXGetGradeValue(0), value}) {
            const int tenths = csafeGradeTenths(grade);
            ASSERT_TRUE(tenths >= 0 && tenths <= 150 && tenths % 5 == 0) << tenths;
            for (int code : {5, 6, 48}) (void)ComputrainerLoadBytes(code, grade);
            const int watts = WattsFromSpeed(value, grade, 100, 50, 20);
            ASSERT_GE(watts, -100000);
            ASSERT_LE(watts, 100000);
            (void)WattsFromCadence(int(random() % 20), int(random() % 200), value, grade);
            (void)keyboardHeartRateTarget(value, grade);
            (void)GradeFromSpeeds(value, value, grade, 20);
            (void)MovantrisGetDraftingGrade(value, grade, 20);
        }
        BikeReferenceSetLoad();
        ASSERT_LE(std::abs(g_nBikeRefGrade), 255);
        LATSetLoad();
    });
}

}  // namespace
