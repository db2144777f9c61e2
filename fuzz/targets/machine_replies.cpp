// Replies of the serial machines whose readers are functions on bytes: the first
// byte chooses the machine, the rest is its reply, handed over as the machine's
// module hands it (a 19-byte Daum buffer, a 6-byte tracker report, the Woodway
// stream in reads of the size the second byte sets, the hub's records cut to the
// size it reads).
#include "Ergolink/devices/brevix/brevix.h"
#include "Ergolink/devices/cateye/cateye.h"
#include "Ergolink/devices/daum/daum_ergometer.h"
#include "Ergolink/devices/hollmar/hollmar.h"
#include "Ergolink/devices/hpcosmos/hpcosmos.h"
#include "Ergolink/devices/insideride/inside_ride.h"
#include "Ergolink/devices/lode/lode.h"
#include "Ergolink/devices/powerjog/powerjog_reply.h"
#include "Ergolink/devices/tracker/orientation_tracker.h"
#include "Ergolink/devices/trelvan/hub16_protocol.h"
#include "Ergolink/devices/velodyne/velodyne.h"
#include "Ergolink/devices/woodway/woodway_curve.h"
#include "fuzz/fuzz_target.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

using namespace ergolink;
using mv2::fuzz::Bytes;

// Sends one fuzz input to one machine's reply reader. The first byte, taken modulo MachineCount,
// selects the enumerator, and the bytes after it become the reply, passed on as text, as raw bytes
// or through a small helper that shapes them as that reader needs. The seeds put the same
// enumerator in front of a sample reply. The order of the enumerators is therefore part of the
// input format: moving or inserting one sends inputs already saved in a corpus to a different
// reader.
enum Machine : uint8_t {
    Brevix,
    Cateye,
    HollmarLine,
    HollmarEs3Line,
    HPCosmos,
    InsideRide,
    Lode,
    Powerjog,
    HubConfigLine,
    HubRecordVersion0,
    HubRecordVersion1,
    Woodway,
    Velodyne,
    Daum,
    Tracker,
    MachineCount
};

constexpr int kDaumRunDataSize = 19;

// The hub's line readers, each given the line as the configuration reply's reader does.
void hubLine(std::string_view line) {
    hub16::parseVersionLine(line);
    hub16::tokenContains(line, "us");
    hub16::parseBikeCount(line);
    // A gap can only be asked about once the line has parsed as a slot, since the identifier comes
    // from that result.
    if (const auto slot = hub16::parseSlotLine(line)) hub16::isGap(slot->id);
}

// Cuts the input to the record size of the given version but passes shorter input with its real
// length, so the parser also meets truncated records.
void hubRecord(const uint8_t* bytes, size_t size, int version) {
    const int count = static_cast<int>(std::min<size_t>(size, static_cast<size_t>(hub16::recordReadSize(version))));
    hub16::parseRecord(bytes, count, version);
}

// Finds where a record begins and parses from there to the end of the text; without a start
// nothing is parsed. The flag must be the same in both calls, as it selects the record form.
void hollmar(std::string_view line, bool afterEs3) {
    const size_t start = hollmarRecordStart(line, afterEs3);
    if (start != std::string_view::npos) parseHollmarRecord(line.substr(start), afterEs3);
}

void woodway(const uint8_t* bytes, size_t size) {
    if (size == 0) return;
    // The remainder plus one gives reads of 1 to 48 bytes, never 0, which would keep the loop from
    // advancing. The seed's byte 7 gives reads of 8, so its 32 stream bytes arrive in four reads
    // and each 16-byte record is split across two.
    const size_t piece = 1 + bytes[0] % 48;
    WoodwayReader reader;
    for (size_t at = 1; at < size; at += piece) {
        // The last read may be shorter than the others and must not run past the input.
        const int count = static_cast<int>(std::min(piece, size - at));
        reader.feed(bytes + at, count);
        // The reader lives across all the reads, while this call is handed the current piece
        // alone.
        woodwayRecord(bytes + at, count);
    }
}

// Seeds: a machine byte and a reply.
Bytes withMachine(Machine machine, std::string_view reply) {
    Bytes seed{machine};
    seed.insert(seed.end(), reply.begin(), reply.end());
    return seed;
}

// Frames a text with a leading byte 2, a check of two hex digits and a carriage return. The check
// is the XOR of everything before it, the leading byte included: for the text "V" it is 0x02 ^
// 0x56 = 0x54, written as "54".
std::string brevixReply(std::string_view text) {
    std::string frame = "\x02" + std::string(text);
    unsigned check = 0;
    for (const char c : frame) check ^= static_cast<uint8_t>(c);
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", check);
    return frame + digits + "\r";
}

// Adds a check of two decimal digits, the digit sum modulo 100. The seed's digits add up to 62, so
// "62" follows them. The argument must hold decimal digits only, as each character is turned into
// a value by subtracting '0'.
std::string cateyeRecord(const char* digits) {
    int sum = 0;
    for (const char* d = digits; *d; ++d) sum += *d - '0';
    char check[4];
    std::snprintf(check, sizeof check, "%02d", sum % 100);
    return std::string("B") + digits + check + "\r";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const uint8_t* reply = data + 1;
    const size_t length = size - 1;
    const std::string_view text(reinterpret_cast<const char*>(reply), length);
    // With 15 machines a first byte of 17 selects entry 2, HollmarLine, so no byte value is
    // wasted.
    switch (data[0] % MachineCount) {
        case Brevix:
            // The result is not used as a gate: the report parser also runs on text whose check is
            // wrong, which random changes nearly always produce.
            brevixReplyIsGood(text);
            parseBrevixReport(text);
            break;
        case Cateye: parseCateyeRecord(text); break;
        case HollmarLine: hollmar(text, false); break;
        case HollmarEs3Line: hollmar(text, true); break;
        case HPCosmos: parseHPCosmosReply(text); break;
        case InsideRide: insideRideDecode(reply, static_cast<int>(length)); break;
        case Lode: parseLodeAnswer(text); break;
        case Powerjog: powerjogReplyResult(std::string(text.substr(0, kPowerjogReplyLimit))); break;
        case HubConfigLine: hubLine(text); break;
        case HubRecordVersion0: hubRecord(reply, length, 0); break;
        case HubRecordVersion1: hubRecord(reply, length, 1); break;
        case Woodway: woodway(reply, length); break;
        case Velodyne: parseVelodyneAscii(text); break;
        case Daum: {
            // The decoder takes a pointer without a length, so the buffer always has its full
            // size: short replies are padded with zeros and long ones cut.
            uint8_t run[kDaumRunDataSize] = {};
            std::memcpy(run, reply, std::min<size_t>(length, sizeof run));
            decodeDaumRunData(run);
            break;
        }
        case Tracker: {
            uint8_t report[6] = {};
            std::memcpy(report, reply, std::min<size_t>(length, sizeof report));
            trackerAngles(report);
            break;
        }
    }
    return 0;
}

std::vector<Bytes> mv2::fuzz::seeds() {
    // A 44-character Brevix report: level 3, 25.0 km/h, 132 beats, 180 W.
    const std::string brevixText = "A03" + std::string(10, '0') + "0250" + std::string(20, '0') + "1320180";
    // The literal is split after \x56 because a hex escape takes in every hex digit that follows
    // it.
    const std::string hubRecord1 = std::string("R01\x12\x34\x56") + "0250085180140" + "0000000\n";
    // The explicit lengths keep the zero bytes, at which a string built from a plain literal would
    // end.
    const std::string woodwayStream = std::string("\x1A\x00\x00\x00\x00\x05\x01\xF4", 8) + std::string(7, '\0') +
                                      "\x8C" + std::string("\x1A\x00\x00\x00\x00\x06\x00\x10", 8) +
                                      std::string(7, '\0') + "\x90";
    // Every machine has at least one seed, so each reader is reached before any mutation of the
    // first byte.
    return {
        withMachine(Brevix, brevixReply(brevixText)),
        withMachine(Brevix, brevixReply("V01BRX12345")),
        withMachine(Cateye, cateyeRecord("1234567818012140090")),
        withMachine(HollmarLine, "\r120\t85\t250\t0\t180\t0\tA\t175"),
        withMachine(HollmarEs3Line, "0\t0\t24\t0\t0\t150\t0\t0\tX"),
        withMachine(HPCosmos, hpCosmosFrame("S0112.5")),
        withMachine(HPCosmos, hpCosmosFrame("p01132")),
        withMachine(InsideRide, insideRideFrame("4B-1")),
        withMachine(InsideRide, "\x06"),
        withMachine(Lode, "3,180 "),
        withMachine(Powerjog, "#?EMG 12.0\r"),
        withMachine(Powerjog, "#NAK 15\r"),
        withMachine(HubConfigLine, "Version 2 Bike Network: 3\n"),
        withMachine(HubConfigLine, "Bikes: 4\n"),
        withMachine(HubConfigLine, "Slot 01: [0x12,0x34,0x56] Enabled 1\n"),
        withMachine(HubRecordVersion0, "R00001123456" + std::string("1250085180140") + "0000000\n"),
        withMachine(HubRecordVersion1, hubRecord1),
        withMachine(Woodway, "\x07" + woodwayStream),
        withMachine(Velodyne, "132 25.0 00180"),
        withMachine(Daum,
                    std::string("\x40\x05\x00\x00\x00\x24\x5A\x1E\x00\x00\x00\x00\x00\x00\x8C\x00\x00\x00\x00", 19)),
        withMachine(Tracker, std::string("\x00\x10\x00\xF0\x34\x12", 6)),
    };
}
