/*
 * Serves the device codes in its table with serial settings and device flags, and opens their
 * port. DeviceSerialDefaults copies a code's row into the session globals, and
 * OpenInlineSerialPort then opens the port and takes it through line settings, modem lines and
 * time-outs. Each of those steps returns 0 or an error, and the first error ends the sequence.
 */
#include "Ergolink/core/inline_serial.h"

#include "Ergolink/core/live_record.h"
#include "Ergolink/core/port_helpers.h"
#include "Ergolink/core/safe_convert.h"
#include "platform/serial/port_handles.h"

namespace ergolink {

int g_nTestRetry = 0;

namespace {

using mv2::serial::CommTimeouts;
using mv2::serial::LineSettings;
using mv2::serial::SerialPort;

// rowFor fills the rows by position, so the field order is part of the table: {9600, 2, 7, 2, 50,
// ...} is 9600 baud, even parity, 7 data bits, 2 stop bits and a 50 ms poll.
struct SerialDefaultsRow {
    int baud, parity, dataBits, stopBits, pollMs;
    bool power, heartRate, cadence;
};

bool isPeak(int code) { return code == 9 || code == 44 || code == 303; }

// The session's sport must be set before this call, because codes 9, 44 and 303 lose their cadence
// flag when nSport is 1. For an unknown code the row stays unfilled and must not be read.
bool rowFor(int code, SerialDefaultsRow& row) {
    const bool run = g_ComStuff.nSport == 1;
    switch (code) {
        case 2: row = {9600, 0, 8, 1, 10, false, false, true}; return true;
        case 5:
        case 48: row = {2400, 0, 8, 1, 10, true, true, true}; return true;
        case 6: row = {2400, 0, 8, 1, 0, true, true, true}; return true;
        case 9:
        case 44:
        case 303: row = {2400, 0, 8, 1, 10, code != 303, true, !run}; return true;
        case 13:
        case 33:
        case 113:
        case 304: row = {9600, 0, 8, 1, 50, true, true, true}; return true;
        case 15: row = {9600, 2, 7, 2, 50, true, true, true}; return true;
        case 16: row = {9600, 0, 8, 1, 10, true, false, true}; return true;
        case 23: row = {9600, 0, 8, 1, 50, false, true, false}; return true;
        case 24: row = {9600, 0, 8, 1, 50, true, true, false}; return true;
        case 26: row = {2400, 0, 8, 1, 10, true, true, true}; return true;
        case 107: row = {9600, 1, 8, 1, 30, false, true, false}; return true;
        case 109: row = {9600, 0, 8, 1, 100, false, true, false}; return true;
        case 305: row = {1200, 0, 8, 1, 15, true, true, true}; return true;
        default: return false;
    }
}

uint32_t setLineControl(SerialPort& port, int code) {
    uint32_t err = 0;
    // Once a step has failed the later ones are skipped, so err keeps the first failure.
    auto lines = [&](bool dtr, bool rts) {
        if (!err) err = port.setDtr(dtr);
        if (!err) err = port.setRts(rts);
    };
    // Code 109's binary mode without flow control or error handling is what the raw
    // port is already; only its modem lines differ.
    if (code == 109) lines(false, true);
    // The parity of the retry counter sets both lines: 0 lowers them, 1 raises them, 2 lowers them
    // again.
    if (code == 16) lines(g_nTestRetry % 2 != 0, g_nTestRetry % 2 != 0);
    if (code == 5 || code == 6 || code == 48) lines(false, false);
    if (isPeak(code)) lines(true, true);
    return err;
}

CommTimeouts timeoutsFor(int code) {
    switch (code) {
        case 5:
        case 48: return CommTimeouts::returnAtOnce(0, 2000);
        case 6: return {0, 0, 70, 0, 70};
        case 9:
        case 16:
        case 44:
        case 303: return CommTimeouts::returnAtOnce(0, 100);
        case 26: return CommTimeouts::returnAtOnce(0, 20);
        default: return {0, 0, 100, 0, 20};
    }
}

// The settings read first are not used again; a port that cannot give them is refused before
// anything is changed.
uint32_t configure(SerialPort& port, int code) {
    LineSettings line;
    uint32_t err = port.getLineSettings(line);
    if (err) return err;
    if ((err = port.setLineSettings(SessionLineSettings()))) return err;
    if ((err = setLineControl(port, code))) return err;
    if ((err = port.purge(true, true))) return err;
    if ((err = port.setTimeouts(timeoutsFor(code)))) return err;
    // Drops what arrived while the port was being set up, so the first read does not start on old
    // bytes.
    return port.purge(true, true);
}

}  // namespace

bool UsesPeakCalibration(int code) { return isPeak(code); }

// A fWheelCirc of 2000 gives about 4600 ms; 30000 would give 69000 and is held at 60000.
int WheelNoDataTimeoutMs() { return clampedTrunc(g_ComStuff.fWheelCirc * 2.3f, 0, kMaxNoDataTimeoutMs); }

bool DeviceSerialDefaults(int code) {
    SerialDefaultsRow row;
    if (!rowFor(code, row)) return false;
    ComStuff& c = g_ComStuff;
    // A baud rate that is already set protects all five values together, the poll time included.
    // g_nBaud must be 0 again before another code's row can supply them.
    if (g_nBaud == 0) {
        g_nBaud = row.baud;
        g_nParity = row.parity;
        g_nDataBits = row.dataBits;
        g_nStopBits = row.stopBits;
        c.nPollMs = row.pollMs;
    }
    c.bHasPower = row.power;
    c.bHasHR = row.heartRate;
    c.bHasCadence = row.cadence;
    if (isPeak(code) || code == 23 || code == 107) c.bButtonEvent = false;
    // Worked out once here, so fWheelCirc has to be in the record before this call.
    if (isPeak(code) || code == 23) c.nNoDataTimeoutMs = WheelNoDataTimeoutMs();
    return true;
}

uint32_t OpenInlineSerialPort(int code) {
    ComStuff& c = g_ComStuff;
    uint32_t err = OpenComPort(c.nComPort, c.hPort);
    if (err) return err;
    SerialPort* port = mv2::serial::PortFromHandle(c.hPort);
    err = port ? configure(*port, code) : 6;
    // The error from configure is kept while the port is closed, so the caller sees the real cause
    // and no half-configured port stays open.
    if (err) CloseComPort(c.hPort);
    return err;
}

}  // namespace ergolink
