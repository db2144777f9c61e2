/*
 * Keeps a singly linked free list of frame buffers so that receiving voice seldom has to allocate.
 * refillFramePool sizes the buffers for the current codec; takeFrame and giveFrame then pop and
 * push at the head. The list has no lock.
 */
#include "online/core/memory.h"
#include "online/voice/voice_codec.h"
#include "online/voice/voice_device.h"

#include <cstddef>

namespace mv2::online::voice {

namespace {

constexpr int poolRefill = 200;

Frame* freeList = nullptr;
int frameDataBytes = 0;  // the encoded size the buffers were made for

Frame* allocateFrame() {
    // The data array runs past its declared single byte: with data at offset 10, a 38-byte frame
    // takes 48 bytes.
    auto* frame = static_cast<Frame*>(OnlineAlloc(offsetof(Frame, data) + static_cast<size_t>(frameDataBytes)));
    if (frame) frame->next = nullptr;
    return frame;
}

}  // namespace

void freeFramePool() {
    while (Frame* f = freeList) {
        freeList = f->next;
        OnlineFree(f);
    }
}

void refillFramePool() {
    freeFramePool();
    frameDataBytes = codec().encodedFrameBytes > 0 ? codec().encodedFrameBytes : 1;
    for (int i = 0; i < poolRefill; ++i) {
        Frame* f = allocateFrame();
        if (!f) break;
        f->next = freeList;
        freeList = f;
    }
}

Frame* takeFrame() {
    if (Frame* f = freeList) {
        freeList = f->next;
        f->next = nullptr;
        return f;
    }
    // An empty list falls back to a new buffer, so null means that allocation failed.
    return allocateFrame();
}

void giveFrame(Frame* frame) {
    if (!frame) return;
    frame->next = freeList;
    freeList = frame;
}

}  // namespace mv2::online::voice
