/*
 * Keeps open devices in one table for the whole process, from handle number to shared pointer,
 * with a mutex held around each access. Adding stores a share of the device, looking up copies a
 * share out, and closing drops the table's share.
 */
#include "platform/hid/hid_handles.h"

#include <map>
#include <mutex>

namespace mv2::hid {

namespace {

constexpr Handle kFirstHandle = 0x40000000;

struct Table {
    std::mutex mutex;
    std::map<Handle, std::shared_ptr<Device>> devices;
    Handle next = kFirstHandle;
};

Table& table() {
    static Table t;
    return t;
}

}  // namespace

Handle addHandle(std::shared_ptr<Device> device) {
    if (!device) return kInvalidHandle;
    Table& t = table();
    std::lock_guard lock(t.mutex);
    const Handle h = t.next++;
    t.devices.emplace(h, std::move(device));
    return h;
}

std::shared_ptr<Device> deviceFromHandle(Handle handle) {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.devices.find(handle);
    return it == t.devices.end() ? nullptr : it->second;
}

// The answer holds only for the moment: another thread may close the handle next. Code that goes
// on to use the device should keep the pointer from deviceFromHandle instead.
bool isHidHandle(Handle handle) { return deviceFromHandle(handle) != nullptr; }

void closeHandle(Handle handle) {
    std::shared_ptr<Device> last;
    {
        Table& t = table();
        std::lock_guard lock(t.mutex);
        auto it = t.devices.find(handle);
        if (it == t.devices.end()) return;
        last = std::move(it->second);
        t.devices.erase(it);
    }
    // A device whose last handle this was closes here, outside the table's lock.
}

}  // namespace mv2::hid
