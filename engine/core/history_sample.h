#pragma once

#include "platform/scene/matrix.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

// One recorded instant of a ride. Speeds in mph, times in seconds since the start
// of the ride, grades in percent.
struct HistorySample {
    mv2::scene::Matrix matrix;  // the rider's placement, moved back onto the course line
    float speed = 0;
    float time = 0;
    int32_t heartRate = 0;
    int32_t cadence = 0;
    int32_t power = 0;
    float grade = 0;
    int32_t altitude = 0;
    HistorySample* next = nullptr;  // null at the tail
};

// Hands out samples from blocks of three hours at four samples a second, so a ride
// costs one allocation per block instead of one per quarter second. The samples
// live until the pool is destroyed; a history never gives one back earlier.
class HistorySamplePool {
public:
    static constexpr std::size_t kEntriesPerBlock = 43200;

    // Null when a new block cannot be had.
    HistorySample* Allocate() {
        if (usedInBlock_ == kEntriesPerBlock) {
            std::unique_ptr<HistorySample[]> block(new (std::nothrow) HistorySample[kEntriesPerBlock]);
            if (!block) return nullptr;
            blocks_.push_back(std::move(block));
            usedInBlock_ = 0;
        }
        return &blocks_.back()[usedInBlock_++];
    }

private:
    std::vector<std::unique_ptr<HistorySample[]>> blocks_;
    std::size_t usedInBlock_ = kEntriesPerBlock;
};
