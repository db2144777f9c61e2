#include "platform/serial/port_handles.h"

#include <map>
#include <memory>
#include <mutex>

namespace mv2::serial {

namespace {

struct Table {
    std::mutex mutex;
    std::map<PortHandle, std::unique_ptr<SerialPort>> ports;
};

Table& table() {
    static Table t;
    return t;
}

}  // namespace

PortHandle OpenPortHandle(int comPort, uint32_t& error, std::string* errorText) {
    auto port = std::make_unique<SerialPort>();
    error = port->open(comPort);
    if (error != 0) {
        if (errorText) *errorText = port->lastError().empty() ? "no device for this port" : port->lastError();
        return kInvalidPortHandle;
    }
    const PortHandle handle = port->nativeHandle();
    Table& t = table();
    std::lock_guard lock(t.mutex);
    auto& slot = t.ports[handle];
    // The same descriptor number again means the old one was closed without this
    // table: forget it without closing, or the new port would be closed with it.
    if (slot) slot->abandon();
    slot = std::move(port);
    return handle;
}

SerialPort* PortFromHandle(PortHandle handle) {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.ports.find(handle);
    return it == t.ports.end() ? nullptr : it->second.get();
}

void ClosePortHandle(PortHandle handle) {
    std::unique_ptr<SerialPort> port;
    {
        Table& t = table();
        std::lock_guard lock(t.mutex);
        auto it = t.ports.find(handle);
        if (it == t.ports.end()) return;
        port = std::move(it->second);
        t.ports.erase(it);
    }
    port->close();
}

}  // namespace mv2::serial
