/*
 * Answers datagrams from its socket on the thread that calls pump(), using whatever the setters
 * last stored. A datagram of seven bytes or more that begins FE FD goes to onBinary(), which picks
 * the answer from the third byte; other datagrams get the fixed text, if one is set. Queries pass
 * through onQuery(), which checks the challenge, then answers with the raw body, with split
 * packets or with one packet built section by section. Replies to binary datagrams carry back the
 * four bytes that followed the type, so the asker can match them to its question.
 */
#include "testing/online/game_server_sim.h"

#include <cstring>

namespace mv2::testing {

namespace {

// The position is the key's id: 1 is hostname, 21 is player_, 32 is region. A name inserted in the
// middle shifts the ids after it, and keyName()'s bound has to follow the array's size.
const char* const fixedKeys[33] = {
    "",           "hostname",  "gamename",     "gamever",  "hostport", "mapname",   "gametype",      "gamevariant",
    "numplayers", "numteams",  "maxplayers",   "gamemode", "teamplay", "fraglimit", "teamfraglimit", "timeelapsed",
    "timelimit",  "roundtime", "roundelapsed", "password", "groupid",  "player_",   "score_",        "skill_",
    "ping_",      "team_",     "deaths_",      "pid_",     "team_t",   "score_t",   "nn_groupid",    "country",
    "region"};

void put(std::vector<uint8_t>& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

void putCount(std::vector<uint8_t>& out, size_t count) {
    out.push_back(static_cast<uint8_t>(count >> 8));
    out.push_back(static_cast<uint8_t>(count));
}

// The first match wins. A missing key gives empty text, which put() still writes as a lone NUL, so
// the values after it keep their places.
std::string valueOf(const GameServerSim::Pairs& pairs, const std::string& key) {
    for (const auto& [k, v] : pairs) {
        if (k == key) return v;
    }
    return "";
}

}  // namespace

const char* GameServerSim::keyName(int id) { return id >= 0 && id <= 32 ? fixedKeys[id] : "unknown"; }

GameServerSim::GameServerSim(const char* address, uint16_t port) : socket_(address, port) {}

void GameServerSim::pump() {
    while (auto d = socket_.receive()) {
        // Recorded before the silent check, so a test can see what arrived even when nothing is
        // answered.
        received_.push_back(*d);
        if (silent_) continue;
        const auto& b = d->bytes;
        // Seven bytes are the two marks, the type and the four bytes replyHeader() copies.
        // onBinary() and onQuery() index and subtract on the strength of this check.
        if (b.size() >= 7 && b[0] == 0xFE && b[1] == 0xFD) {
            onBinary(*d);
        } else if (!text_.empty()) {
            const std::vector<uint8_t> reply(text_.begin(), text_.end());
            socket_.sendTo(d->from, reply);
            ++answered_;
        }
    }
}

std::vector<uint8_t> GameServerSim::replyHeader(uint8_t type, const Datagram& d) const {
    return {type, d.bytes[3], d.bytes[4], d.bytes[5], d.bytes[6]};
}

void GameServerSim::onBinary(const Datagram& d) {
    const auto& b = d.bytes;
    switch (b[2]) {
        case 0x00: onQuery(d, b.data() + 7, b.size() - 7); break;
        case 0x02: {
            std::vector<uint8_t> reply = replyHeader(0x05, d);
            // Echoes at most 32 bytes after the header (39 - 7). A 50-byte probe gets 5 + 32 = 37
            // bytes back, a 7-byte one only the header.
            reply.insert(reply.end(), b.begin() + 7, b.begin() + static_cast<long>(std::min<size_t>(b.size(), 39)));
            socket_.sendTo(d.from, reply);
            break;
        }
        case 0x09: {
            std::vector<uint8_t> reply = replyHeader(0x09, d);
            // The text is signed: a challenge of 0xFFFFFFFE goes out as "-2", and the client must
            // quote it back as the four bytes FF FF FF FE.
            put(reply, std::to_string(static_cast<int32_t>(challenge_)));
            socket_.sendTo(d.from, reply);
            break;
        }
        default: break;
    }
}

void GameServerSim::appendSection(std::vector<uint8_t>& out, int section, int count, const uint8_t* ids) const {
    if (count == 0) return;
    const bool server = section == 0;
    // The row count precedes the columns, high byte first. Teams report no rows, whatever was
    // asked.
    if (!server) putCount(out, section == 1 ? players_.size() : 0);
    std::vector<std::string> names;
    if (count == 255) {
        if (server) {
            for (const auto& [k, v] : serverKeys_) {
                put(out, k);
                put(out, v);
            }
            out.push_back(0);
            return;
        }
        if (section == 1 && !players_.empty()) {
            // The first player's columns stand for the whole table: a column only a later player
            // has is left out, and one he lacks comes out empty.
            for (const auto& [k, v] : players_[0]) names.push_back(k);
        }
        for (const std::string& n : names) put(out, n);
        out.push_back(0);
    } else {
        // With listed ids no names are sent; the values follow in the order the ids were asked.
        for (int i = 0; i < count; ++i) names.push_back(keyName(ids[i]));
    }
    if (server) {
        for (const std::string& n : names) put(out, valueOf(serverKeys_, n));
        return;
    }
    if (section == 1) {
        for (const Pairs& player : players_) {
            for (const std::string& n : names) put(out, valueOf(player, n));
        }
    }
}

void GameServerSim::onQuery(const Datagram& d, const uint8_t* data, size_t length) {
    if (challenge_ != 0) {
        // A missing or wrong challenge gets no reply at all, so the client sees a timeout.
        if (length < 4) return;
        const uint32_t quoted =
            (uint32_t(data[0]) << 24) | (uint32_t(data[1]) << 16) | (uint32_t(data[2]) << 8) | data[3];
        if (quoted != challenge_) return;
        data += 4;
        length -= 4;
    }
    // Tested before the key lists are read, so the body is sent even for a query whose lists are
    // malformed, but only after the challenge has passed.
    if (!rawBody_.empty()) {
        std::vector<uint8_t> reply = replyHeader(0x00, d);
        reply.insert(reply.end(), rawBody_.begin(), rawBody_.end());
        socket_.sendTo(d.from, reply);
        ++answered_;
        return;
    }
    // Three key lists: a count, then the ids unless it is 0 or 255.
    const uint8_t* lists[3] = {};
    int counts[3] = {};
    size_t at = 0;
    for (int section = 0; section < 3; ++section) {
        if (at >= length) return;
        counts[section] = data[at++];
        lists[section] = data + at;
        if (counts[section] != 0 && counts[section] != 255) at += static_cast<size_t>(counts[section]);
        // The count promised more ids than the datagram holds, for example 5 with two bytes left.
        // Returning here keeps appendSection() from reading past the end.
        if (at > length) return;
    }
    const bool splitAllowed = at < length && (data[at] & 1);
    // The split answer sends the full sections and ignores which keys the lists named.
    if (splitAllowed && !splitOrder_.empty()) return sendSplit(d);
    std::vector<uint8_t> reply = replyHeader(0x00, d);
    for (int section = 0; section < 3; ++section) appendSection(reply, section, counts[section], lists[section]);
    socket_.sendTo(d.from, reply);
    ++answered_;
}

void GameServerSim::sendSplit(const Datagram& d) {
    auto packet = [&](int number, bool last) {
        std::vector<uint8_t> out = replyHeader(0x00, d);
        put(out, "splitnum");
        // The top bit marks the last packet: number 2 goes out as 0x82, number 1 as 0x01.
        out.push_back(static_cast<uint8_t>(number | (last ? 0x80 : 0)));
        return out;
    };
    for (int i = 0; i < badSplitPackets_; ++i) {
        std::vector<uint8_t> bad = packet(9, false);
        bad.push_back(0);
        put(bad, "hostname");
        put(bad, "from a packet that does not exist");
        bad.push_back(0);
        socket_.sendTo(d.from, bad);
    }
    const int lastNumber = 2;
    for (int number : splitOrder_) {
        // The last mark belongs to number 2, not to the final send: an order of {2, 0, 1} delivers
        // the marked packet first.
        std::vector<uint8_t> out = packet(number, number == lastNumber);
        out.push_back(static_cast<uint8_t>(number));  // the section this packet carries
        if (number == 0) {
            for (const auto& [k, v] : serverKeys_) {
                put(out, k);
                put(out, v);
            }
            out.push_back(0);
        } else if (number == 1 && !players_.empty()) {
            // Players go column by column here, not row by row as in appendSection(). Pings 40 and
            // 55 become "ping_", a row byte 0, "40", "55" and an empty text that ends the column.
            for (const auto& [column, unused] : players_[0]) {
                put(out, column);
                out.push_back(0);  // first row
                for (const Pairs& player : players_) put(out, valueOf(player, column));
                out.push_back(0);
            }
            out.push_back(0);
        } else {
            out.push_back(0);
        }
        socket_.sendTo(d.from, out);
    }
    // Counts the whole set of packets as one answer.
    ++answered_;
}

}  // namespace mv2::testing
