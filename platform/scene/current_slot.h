#pragma once

#include <memory>
#include <mutex>

namespace mv2::scene {

// The process-wide "current" object of a kind (the current texture dictionary,
// the current UV-animation dictionary), safe to read and replace from any thread.
template <typename T>
class CurrentSlot {
public:
    std::shared_ptr<T> get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void set(std::shared_ptr<T> value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<T> value_;
};

}  // namespace mv2::scene
