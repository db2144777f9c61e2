#pragma once

#include <atomic>

namespace ergolink {

// A field of the live record that the host thread and the polling thread both
// touch without a lock (the running flag, the course flag, values a module
// writes and the host reads). It is an atomic that can still be copied, so the
// whole record can be reset with one assignment.
template <class T>
class SharedValue {
public:
    SharedValue(T value = T{}) : value_(value) {}
    SharedValue(const SharedValue& other) : value_(other.load()) {}
    SharedValue& operator=(const SharedValue& other) {
        store(other.load());
        return *this;
    }
    SharedValue& operator=(T value) {
        store(value);
        return *this;
    }
    operator T() const { return load(); }

    T load() const { return value_.load(std::memory_order_acquire); }
    void store(T value) { value_.store(value, std::memory_order_release); }

private:
    std::atomic<T> value_;
};

}  // namespace ergolink
