// Bodies of servers' query replies, stored into a server record as the query engine
// stores them. The first byte chooses the reader (short, whole, one split packet,
// the text protocol). A short reply's key ids are those of the request, which the
// browser takes from the key table: the second byte gives their count (up to the
// request's limit) and the ids follow, each held within the table.
#include "online/browser/query_replies.h"
#include "fuzz/fuzz_target.h"
#include "online/browser/query_engine.h"
#include "online/browser/server_rec.h"
#include "online/core/key_names.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace {

using namespace mv2::online;
using mv2::fuzz::Bytes;

enum Reader : uint8_t { ShortReply, WholeReply, SplitPacket, TextReply, ReaderCount };

// Game keys of the program's reporting, as a browser has them registered.
void registerGameKeys() {
    static const bool done = [] {
        qr2_register_keyA(50, "gamemode");
        qr2_register_keyA(51, "course");
        return true;
    }();
    (void)done;
}

void readShort(ServerRec* server, const uint8_t* data, size_t size) {
    if (size == 0) return;
    const size_t count = std::min<size_t>({data[0], static_cast<size_t>(QueryMaxKeys), size - 1});
    uint8_t keys[QueryMaxKeys];
    for (size_t i = 0; i < count; ++i) keys[i] = static_cast<uint8_t>(data[1 + i] % KeyNameCount);
    query::storeShortReply(server, data + 1 + count, size - 1 - count, keys, static_cast<int>(count));
}

Bytes withReader(Reader reader, std::string_view body) {
    Bytes seed{reader};
    seed.insert(seed.end(), body.begin(), body.end());
    return seed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    registerGameKeys();
    ServerRec* server = ServerRecCreate(0x0100007F, 0x4A6B);
    if (!server) return 0;
    const uint8_t* body = data + 1;
    const size_t length = size - 1;
    switch (data[0] % ReaderCount) {
        case ShortReply: readShort(server, body, length); break;
        case WholeReply: query::storeWholeReply(server, body, length); break;
        case SplitPacket: query::storeSplitPacket(server, body, length); break;
        case TextReply: query::storeTextReply(server, reinterpret_cast<const char*>(body), length); break;
    }
    ServerRecFree(server);
    return 0;
}

std::vector<Bytes> mv2::fuzz::seeds() {
    using namespace std::string_view_literals;
    // Keys 1 (hostname), 5 (mapname), 31 (country, never stored), 50 (gamemode).
    const std::string_view shortReply = "\x04\x01\x05\x1F\x32Harbour Sprint\0Lake\0DE\0openplaying\0"sv;
    const std::string_view wholeReply =
        "hostname\0Harbour Sprint\0numplayers\0"
        "2\0region\0"
        "1\0\0"
        "\0\x02player_\0ping_\0\0Ana\0"
        "40\0Ben\0"
        "41\0"
        "\0\x01team_t\0\0Blue\0"sv;
    const std::string_view firstSplit =
        "\x00\x00hostname\0Harbour Sprint\0\0\x01player_\0\x00"
        "Ana\0Ben\0\0\0"sv;
    const std::string_view lastSplit =
        "\x81\x02team_t\0\x00"
        "Blue\0\0\0"sv;
    return {
        withReader(ShortReply, shortReply),
        withReader(WholeReply, wholeReply),
        withReader(SplitPacket, firstSplit),
        withReader(SplitPacket, lastSplit),
        withReader(TextReply, "\\hostname\\Harbour Sprint\\numplayers\\2\\country\\DE\\queryid\\1.1\\final\\"),
    };
}
