/*
 * Moves bytes between the device modules and the handles in g_ComStuff, and opens, purges and
 * closes those handles. A handle may stand for a serial port, a HID device or a plain file
 * descriptor. WritePort and ReadPort serve serial ports only, while WriteHidPort and
 * ReadPortOverlapped look for a HID device first, then a serial port, and fall back to the
 * descriptor. While g_bTesting is set, the transferred bytes are also copied into a send and a
 * receive buffer, each under its own lock.
 */
#include "Ergolink/core/port_helpers.h"

#include "Ergolink/core/catalogue.h"
#include "Ergolink/core/debug_log.h"
#include "platform/hid/hid_handles.h"
#include "platform/serial/port_handles.h"

#include <poll.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

namespace ergolink {

namespace {

using mv2::serial::PortFromHandle;

void captureSent(const void* bytes, int n) {
    if (!g_bTesting || n <= 0) return;
    // The lock covers buffer and count together, so whoever holds it sees a count that fits the
    // bytes.
    std::lock_guard lock(sendCaptureLock());
    AppendCapture(g_SendBuf, g_nNumSendBytes, bytes, n);
}

void captureReceived(const void* bytes, int n) {
    if (!g_bTesting || n <= 0) return;
    std::lock_guard lock(receiveCaptureLock());
    AppendCapture(g_RcvBuf, g_nNumRcvBytes, bytes, n);
}

// A USB HID device: one report, report ID first. A report of the wrong size is
// refused whole; a run of refusals leaves one line in the log.
int transferHidReport(mv2::hid::Device& device, int result) {
    // The notice is taken only after a refusal, since the right side of && is not run otherwise.
    if (result == mv2::hid::kRefused && device.takeRefusalNotice())
        DebugLog(device.lastError().c_str(), kCoreUnit, __LINE__, true, 0);
    return result > 0 ? result : 0;
}

// A device handle that is no serial port nor HID device: one plain write.
int writeDevice(Handle handle, const void* buffer, int count) {
    ssize_t n;
    do {
        n = ::write(int(handle), buffer, size_t(count));
    } while (n < 0 && errno == EINTR);
    return n > 0 ? int(n) : 0;
}

int readDeviceWithin(Handle handle, void* buffer, int count, uint32_t timeoutMs) {
    pollfd p{int(handle), POLLIN, 0};
    int ready;
    do {
        // poll takes a negative time-out as "wait for ever", so a value such as 0xFFFFFFFF must
        // not turn into -1; it is held at the largest int.
        ready = poll(&p, 1, int(std::min<uint32_t>(timeoutMs, 0x7FFFFFFF)));
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0 || !(p.revents & POLLIN)) return 0;
    ssize_t n = ::read(int(handle), buffer, size_t(count));
    return n > 0 ? int(n) : 0;
}

// A port that vanished mid-session leaves one line in the log, with the
// port and the system's reason; the loops carry on as on a silent line.
void reportLineLoss(mv2::serial::SerialPort& port) {
    // Taking the notice also clears the way for the loops: they may call this after every transfer
    // without repeating the line.
    if (!port.takeLineLostNotice()) return;
    const std::string line = "COM" + std::to_string(g_ComStuff.nComPort) + ": " + port.lastError();
    DebugLog(line.c_str(), kCoreUnit, __LINE__, true, 0);
}

}  // namespace

// The caller must pass an n that is not negative, as the two capture functions do, because n
// becomes an unsigned size for memcpy.
void AppendCapture(uint8_t* buffer, int& count, const void* bytes, int n) {
    // A single transfer larger than the buffer keeps its first bytes only.
    n = std::min(n, kCaptureBufferSize);
    // The buffer starts over rather than wrapping, so what it holds is always one unbroken run of
    // bytes. This relies on kCaptureRestartAt being no larger than kCaptureBufferSize.
    if (count < 0 || count + n >= kCaptureRestartAt) {
        std::memset(buffer, 0, kCaptureBufferSize);
        count = 0;
    }
    std::memcpy(buffer + count, bytes, size_t(n));
    count += n;
}

// Starts from default LineSettings, unlike ConfigureModulePort, which starts from the port's own.
// Parity values other than 1 and 2 mean none, and stop bits other than 2 mean 1.
mv2::serial::LineSettings SessionLineSettings() {
    using mv2::serial::Parity;
    mv2::serial::LineSettings line;
    line.baud = g_nBaud;
    line.dataBits = g_nDataBits;
    line.parity = g_nParity == 1 ? Parity::Odd : g_nParity == 2 ? Parity::Even : Parity::None;
    line.stopBits = g_nStopBits == 2 ? 2 : 1;
    return line;
}

uint32_t OpenComPort(int comPort, Handle& handle) {
    uint32_t error = 0;
    std::string reason;
    // The handle is overwritten whatever the outcome, so a port still open in it must be closed
    // first.
    handle = mv2::serial::OpenPortHandle(comPort, error, &reason);
    if (error != 0) {
        const std::string line = "COM" + std::to_string(comPort) + ": " + reason;
        DebugLog(line.c_str(), kCoreUnit, __LINE__, true, static_cast<long>(error));
    }
    return error;
}

void CloseComPort(Handle& handle) {
    if (handle == kInvalidHandle) return;
    // The two lookups come before the plain close, because serial and HID handles have to be
    // released by the layer that issued them.
    if (PortFromHandle(handle))
        mv2::serial::ClosePortHandle(handle);
    else if (mv2::hid::isHidHandle(handle))
        mv2::hid::closeHandle(handle);
    else
        ::close(int(handle));
    // Makes a second call return at the top instead of closing a descriptor number that may be in
    // use again.
    handle = kInvalidHandle;
}

void PurgePort() {
    if (isHostPushedCode(g_ComStuff.nDeviceType)) return;
    if (auto* port = PortFromHandle(g_ComStuff.hPort)) port->purge(true, true);
}

int WritePort(const void* buffer, int count) {
    if (count <= 0) return 0;
    auto* port = PortFromHandle(g_ComStuff.hPort);
    int n = port ? int(port->write(buffer, size_t(count))) : 0;
    // Only the n bytes the port accepted are captured, not the count that was asked for.
    captureSent(buffer, n);
    if (port) reportLineLoss(*port);
    return n;
}

int ReadPort(void* buffer, int count) {
    if (count <= 0) return 0;
    auto* port = PortFromHandle(g_ComStuff.hPort);
    int n = port ? int(port->read(buffer, size_t(count))) : 0;
    captureReceived(buffer, n);
    if (port) reportLineLoss(*port);
    return n;
}

int WriteHidPort(const void* buffer, int count) {
    // Output goes through hHidWrite, whereas ReadPortOverlapped reads from hPort.
    const Handle h = g_ComStuff.hHidWrite;
    if (count <= 0 || h == kInvalidHandle) return 0;
    int n;
    if (auto hid = mv2::hid::deviceFromHandle(h)) {
        n = transferHidReport(*hid, hid->writeOutput(static_cast<const uint8_t*>(buffer), size_t(count)));
    } else {
        auto* port = PortFromHandle(h);
        n = port ? int(port->write(buffer, size_t(count))) : writeDevice(h, buffer, count);
    }
    captureSent(buffer, n);
    return n;
}

int ReadPortOverlapped(void* buffer, int count, uint32_t timeoutMs) {
    const Handle h = g_ComStuff.hPort;
    if (count <= 0 || h == kInvalidHandle) return 0;
    int n;
    if (auto hid = mv2::hid::deviceFromHandle(h)) {
        // The time-out is passed on in each branch, so the wait is set per call, while ReadPort
        // takes none and leaves the wait to the port.
        n = transferHidReport(*hid, hid->readInput(static_cast<uint8_t*>(buffer), size_t(count), timeoutMs));
    } else if (auto* port = PortFromHandle(h)) {
        n = int(port->readWithin(buffer, size_t(count), timeoutMs));
    } else {
        n = readDeviceWithin(h, buffer, count, timeoutMs);
    }
    captureReceived(buffer, n);
    return n;
}

}  // namespace ergolink
