/*
 * Hashes each ImGui draw list, compares it with the hash kept under the same name from the last
 * compared frame, and passes the old and new bounds of changed lists to a DirtyArea. The kept map
 * is replaced at the end of compare, and after forget() it is empty, so lists that draw something
 * then count as new.
 */
#include "platform/menuhost/draw_changes.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace mv2::menuhost {

namespace {

// FNV-1a over raw bytes.
void mix(uint64_t& hash, const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= 1099511628211ull;
    }
}

uint64_t signatureOf(const ImDrawList& list) {
    uint64_t hash = 14695981039346656037ull;
    mix(hash, list.VtxBuffer.Data, size_t(list.VtxBuffer.Size) * sizeof(ImDrawVert));
    mix(hash, list.IdxBuffer.Data, size_t(list.IdxBuffer.Size) * sizeof(ImDrawIdx));
    // Command fields are hashed one by one, so padding bytes in the struct cannot make equal
    // commands differ.
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
        mix(hash, &cmd.ClipRect, sizeof(cmd.ClipRect));
        mix(hash, &cmd.TextureId, sizeof(cmd.TextureId));
        mix(hash, &cmd.VtxOffset, sizeof(cmd.VtxOffset));
        mix(hash, &cmd.IdxOffset, sizeof(cmd.IdxOffset));
        mix(hash, &cmd.ElemCount, sizeof(cmd.ElemCount));
    }
    return hash;
}

// What the list's vertices cover, inside its clip rectangles, with a pixel's margin
// for the anti-aliased fringe; empty when it draws nothing.
DirtyArea::Rect boundsOf(const ImDrawList& list) {
    if (list.VtxBuffer.Size == 0) return {};
    ImVec2 low = list.VtxBuffer[0].pos, high = low;
    for (const ImDrawVert& v : list.VtxBuffer) {
        low = ImVec2(std::min(low.x, v.pos.x), std::min(low.y, v.pos.y));
        high = ImVec2(std::max(high.x, v.pos.x), std::max(high.y, v.pos.y));
    }
    // Starts inside out so that the commands' own rectangles widen it. Vertices from x 10 to 50
    // under a clip of 20 to 40 give 20 to 40, and 19 to 41 with the margin.
    ImVec4 clip(high.x, high.y, low.x, low.y);
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
        clip = ImVec4(std::min(clip.x, cmd.ClipRect.x), std::min(clip.y, cmd.ClipRect.y),
                      std::max(clip.z, cmd.ClipRect.z), std::max(clip.w, cmd.ClipRect.w));
    }
    return {int(std::floor(std::max(low.x, clip.x))) - 1, int(std::floor(std::max(low.y, clip.y))) - 1,
            int(std::ceil(std::min(high.x, clip.z))) + 1, int(std::ceil(std::min(high.y, clip.w))) + 1};
}

bool empty(const DirtyArea::Rect& r) { return r.right <= r.left || r.bottom <= r.top; }

}  // namespace

void DrawChanges::compare(const ImDrawData& frame, DirtyArea& dirty) {
    std::map<std::string, Seen> now;
    for (int i = 0; i < frame.CmdListsCount; ++i) {
        const ImDrawList& list = *frame.CmdLists[i];
        std::string name = list._OwnerName ? list._OwnerName : "";
        // The index keeps lists with equal or missing names apart; a list that changes its place
        // in the order counts as one gone and one new.
        name += '#' + std::to_string(i);
        now[name] = {signatureOf(list), boundsOf(list)};
    }
    // Nothing beyond the picture is drawn: a change is kept to it.
    const int width = int(frame.DisplaySize.x), height = int(frame.DisplaySize.y);
    auto mark = [&dirty, width, height](const DirtyArea::Rect& r) {
        if (empty(r)) return;
        // invalidate() answers a rectangle that crosses the control's edge with a total redraw. A
        // window at x = 0 has left = -1 from the margin, so it is cut back to 0 first.
        dirty.invalidate(
            {std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, width), std::min(r.bottom, height)});
    };
    for (const auto& [name, seen] : now) {
        const auto before = lists_.find(name);
        if (before == lists_.end()) {
            mark(seen.bounds);
        } else if (before->second.signature != seen.signature) {
            // The old bounds are needed too: a window that moved must be erased where it was.
            mark(before->second.bounds);
            mark(seen.bounds);
        }
    }
    for (const auto& [name, seen] : lists_) {
        if (!now.count(name)) mark(seen.bounds);
    }
    lists_ = std::move(now);
}

}  // namespace mv2::menuhost
