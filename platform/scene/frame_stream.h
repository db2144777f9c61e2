#pragma once

#include "platform/scene/frame.h"

#include <memory>
#include <optional>
#include <vector>

namespace mv2::scene {

class Stream;

// A frame-list chunk: the frames of a hierarchy in depth-first order, each with
// its matrix, its parent's index, its bone id, its user data and, for a root
// bone, its animation hierarchy (docs/formats.md).
bool writeFrameList(Stream& stream, const std::vector<Frame*>& frames);

struct FrameListRead {
    std::unique_ptr<Frame> root;
    std::vector<Frame*> list;  // in file order; list[0] is the root
};
// Refuses (nullopt, the reason in the stream's refusal()) a list cut short, one
// whose parent indices do not point to an earlier frame, or whose frames hang more
// than 1024 levels below the root.
std::optional<FrameListRead> readFrameList(Stream& stream);

bool writeUserData(Stream& stream, const UserData& data);
// False (the reason in the stream's refusal()) on a chunk cut short or a value of
// a type we do not know; `data` may then hold the arrays read before it.
bool readUserData(Stream& stream, UserData& data);

}  // namespace mv2::scene
