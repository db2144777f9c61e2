/*
 * Saves and loads a frame tree and its user data as nested chunks. A frame list is a struct chunk
 * of fixed-size records, then one extension chunk per frame in the same order, with the user data
 * and, if there is one, the animation hierarchy. Parents are stored as indices into the list, so a
 * parent has to come before its children for readFrameList to accept them. The readers test each
 * count against the bytes left before looping on it.
 */
#include "platform/scene/frame_stream.h"

#include "platform/scene/chunk.h"
#include "platform/scene/hanim.h"

#include <algorithm>
#include <string>

namespace mv2::scene {
namespace {

// One record is a matrix of twelve reals, the parent's index and the bone id: 56 bytes, so three
// frames need 168.
constexpr std::uint32_t kFrameRecordSize = 12 * 4 + 4 + 4;
// Type tags stored before each user data value. Files already saved depend on these numbers.
constexpr std::uint32_t kInt = 1, kReal = 2, kText = 3;
// Walks of a frame tree (and its destruction) recurse through its levels: a damaged
// list must not chain frames deep enough to run a walk out of stack. Models have a
// few dozen levels at most.
constexpr std::uint32_t kMaxFrameDepth = 1024;

}  // namespace

bool writeUserData(Stream& stream, const UserData& data) {
    return writeChunk(stream, chunk_id::UserData, [&](Stream& s) {
        if (!s.writeU32(static_cast<std::uint32_t>(data.arrays().size()))) return false;
        for (const auto& array : data.arrays()) {
            if (!writeStringChunk(s, array.name) || !s.writeU32(static_cast<std::uint32_t>(array.values.size())))
                return false;
            for (const auto& value : array.values) {
                bool ok = true;
                // The last branch takes whatever is neither integer nor real for text, and
                // std::get throws on anything else. A new value type needs a branch here, a tag
                // and a case in readUserData.
                if (const auto* i = std::get_if<std::int32_t>(&value))
                    ok = s.writeU32(kInt) && s.writeI32(*i);
                else if (const auto* r = std::get_if<float>(&value))
                    ok = s.writeU32(kReal) && s.writeReal(*r);
                else
                    ok = s.writeU32(kText) && writeStringChunk(s, std::get<std::string>(value));
                if (!ok) return false;
            }
        }
        return true;
    });
}

bool readUserData(Stream& stream, UserData& data) {
    auto s = openChunk(stream, chunk_id::UserData);
    if (!s) return false;
    const auto arrays = s->readU32();
    if (!arrays) return false;
    // The least an array can take is the header of its name chunk and a four-byte value count. The
    // product is worked out in 64 bits, so a huge count cannot wrap to a small one.
    if (!s->has(std::uint64_t{*arrays} * (kChunkHeaderSize + 4)))
        return s->refuseAt(0, std::to_string(*arrays) + " arrays that cannot fit in what is left");
    for (std::uint32_t a = 0; a < *arrays; ++a) {
        auto name = readStringChunk(*s);
        const auto count = name ? s->readU32() : std::nullopt;
        if (!count) return false;
        // A value takes at least 8 bytes, a tag and a four-byte number, so 1000 values need 8000
        // bytes left. The refusal points 4 bytes back, at the count itself.
        if (!s->has(std::uint64_t{*count} * 8))
            return s->refuseAt(s->position() - 4, std::to_string(*count) + " values that cannot fit in what is left");
        std::vector<UserDataValue> values;
        for (std::uint32_t v = 0; v < *count; ++v) {
            const auto type = s->readU32();
            if (!type) return false;
            if (type == kInt) {
                const auto i = s->readI32();
                if (!i) return false;
                values.emplace_back(*i);
            } else if (type == kReal) {
                const auto r = s->readReal();
                if (!r) return false;
                values.emplace_back(*r);
            } else if (type == kText) {
                auto text = readStringChunk(*s);
                if (!text) return false;
                values.emplace_back(std::move(*text));
            } else {
                return s->refuseAt(s->position() - 4, "a value of unknown type " + std::to_string(*type));
            }
        }
        // Stored only once all its values are read, so an array that fails part way leaves nothing
        // of itself in `data`.
        data.set(std::move(*name), std::move(values));
    }
    return true;
}

bool writeFrameList(Stream& stream, const std::vector<Frame*>& frames) {
    return writeChunk(stream, chunk_id::FrameList, [&](Stream& out) {
        const bool records = writeChunk(out, chunk_id::Struct, [&](Stream& s) {
            if (!s.writeU32(static_cast<std::uint32_t>(frames.size()))) return false;
            for (const Frame* f : frames) {
                // The index is found by searching `frames`, and is -1 for a frame without a
                // parent. The reader wants -1 on the first frame alone, so the list must start at
                // a parentless root and hold every other frame's parent.
                const auto parent =
                    f->parent() ? std::find(frames.begin(), frames.end(), f->parent()) - frames.begin() : -1;
                if (!writeMatrixReals(s, f->matrix()) || !s.writeI32(static_cast<std::int32_t>(parent)) ||
                    !s.writeI32(f->hanimId()))
                    return false;
            }
            return true;
        });
        if (!records) return false;
        for (const Frame* f : frames) {
            // Written even when there is no user data, since readFrameList opens one extension for
            // each frame.
            const bool ok = writeChunk(out, chunk_id::Extension, [&](Stream& e) {
                return writeUserData(e, f->userData()) && (!f->hierarchy() || f->hierarchy()->streamWrite(e));
            });
            if (!ok) return false;
        }
        return true;
    });
}

std::optional<FrameListRead> readFrameList(Stream& stream) {
    auto body = openChunk(stream, chunk_id::FrameList);
    auto records = body ? openChunk(*body, chunk_id::Struct) : std::nullopt;
    const auto count = records ? records->readU32() : std::nullopt;
    if (!count) return std::nullopt;
    if (*count == 0 || !records->has(std::uint64_t{*count} * kFrameRecordSize)) {
        records->refuseAt(0, std::to_string(*count) + " frames, none or more than there is room for");
        return std::nullopt;
    }
    FrameListRead read;
    std::vector<std::uint32_t> depth;
    for (std::uint32_t i = 0; i < *count; ++i) {
        const auto m = readMatrixReals(*records);
        if (!m) return std::nullopt;
        const auto parent = records->readI32();
        const auto hanimId = records->readI32();
        if (!parent || !hanimId) return std::nullopt;
        // Only the first frame is the root; every other names an earlier frame as parent.
        if (i == 0 ? *parent != -1 : (*parent < 0 || std::uint32_t(*parent) >= i)) {
            records->refuseAt(records->position() - 8, "frame " + std::to_string(i) + " names frame " +
                                                           std::to_string(*parent) + " as its parent");
            return std::nullopt;
        }
        // The parent is an earlier frame, so its depth is already known: parents -1, 0, 1, 1 give
        // depths 0, 1, 2, 2.
        depth.push_back(i == 0 ? 0 : depth[*parent] + 1);
        if (depth.back() > kMaxFrameDepth) {
            records->refuseAt(records->position() - 8, "frames more than 1024 levels deep");
            return std::nullopt;
        }
        auto frame = Frame::create();
        frame->matrix() = *m;
        frame->setHAnimId(*hanimId);
        // Taken before the move. The tree owns the frames and `list` only points into it, so these
        // pointers last no longer than the tree under `root`.
        Frame* raw = frame.get();
        if (i == 0)
            read.root = std::move(frame);
        else
            read.list[*parent]->addChild(std::move(frame));
        read.list.push_back(raw);
    }
    for (Frame* frame : read.list) {
        auto extension = openChunk(*body, chunk_id::Extension);
        if (!extension || !readUserData(*extension, frame->userData())) return std::nullopt;
        // No flag marks a hierarchy: bytes left after the user data mean that one follows.
        if (extension->remaining() > 0) {
            auto hierarchy = HAnimHierarchy::streamRead(*extension);
            if (!hierarchy) return std::nullopt;
            frame->setHierarchy(std::move(hierarchy));
        }
    }
    return read;
}

}  // namespace mv2::scene
