/*
 * Sends commands to the console and judges the replies. PowerjogCheckReply gathers bytes up to a
 * carriage return, powerjogReplyResult turns the text into 0 or an error number, and showError
 * reports it when asked. A reply with the maximum grade also sets g_maxGrade, which stays until
 * the next such reply or a reset.
 */
#include "Ergolink/devices/powerjog/powerjog_reply.h"

#include "Ergolink/Ergolink.h"
#include "Ergolink/core/debug_log.h"
#include "Ergolink/core/library_clock.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/optional_services.h"
#include "Ergolink/core/port_helpers.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace ergolink {

namespace {

// 50 empty reads with 50 ms after each: about 2.5 s of silence is a time-out.
constexpr int kEmptyTries = 50;
constexpr uint32_t kEmptyWaitMs = 50;

float g_maxGrade = 0.0f;

void showError(int code) {
    char text[200];
    std::snprintf(text, sizeof text, "Error connecting to PowerJog.\n\nError: %d\n\n%s", code, PowerjogErrorText(code));
    DebugLog(text, kPowerjogUnit, __LINE__, true, code);
    const DialogServices& dialogs = optionalServices().dialogs;
    // Without dialogs or a message box service the text goes to SetComMsg instead; DebugLog gets
    // it either way.
    if (g_ComStuff.bShowDialogs && dialogs.messageBox) {
        dialogs.messageBox(g_ComStuff.hParentWnd, text, "Movantris");
    } else {
        SetComMsg(text);
    }
}

}  // namespace

const char* PowerjogErrorText(int code) {
    static const char* const kTexts[] = {
        "Invalid message",
        "Unknown message",
        "Unknown command",
        "Unknown query",
        "Command not implemented",
        "Query not implemented",
        "The target is out of range",
        "Invalid update message",
        "The parameter exceeds the limit",
        "Unknown mode command",
        "Unknown engineering command",
        "The machine is already externally controlled",
        "The machine has not stopped; please wait for it to come to a complete stop.",
        "The machine is elevated; please set the elevation to zero.",
        "The machine is not externally controlled",
        "The machine is not running",
        "There is a problem in elevating the machine; only speed control will operate.",
        "This machine cannot be elevated",
        "This machine is coin-operated",
        "MACHINE_IN_EMSTOP",
        "Please return the machine console to the 'intro page'",
        "This machine is not interactive",
        "The arrows on the machine console have not been removed",
        "The program passed an invalid 'percentage'",
        "Waiting for zero 'percentage'",
        "Unknown display command",
        "The machine's console menu arrows are not displayed",
    };
    if (code == kPowerjogTimeout) return "Timeout waiting for PowerJog to respond.";
    // The order of the texts is the code: 7 gives kTexts[6], the target out of range. A text put
    // in between would shift the codes after it.
    if (code >= 1 && code <= static_cast<int>(std::size(kTexts))) return kTexts[code - 1];
    return "unknown";
}

float powerjogMaxGrade() { return g_maxGrade; }
void resetPowerjogMaxGrade() { g_maxGrade = 0.0f; }

int powerjogReplyResult(const std::string& reply) {
    if (reply.size() <= 5) return 0;
    if (reply.size() > 8 && reply.compare(0, 5, "#?EMG") == 0) {
        // "#?EMG 12.5" with its carriage return has 11 characters, and the number is read from
        // index 6. A bare "#?EMG" is too short for a value and ends as its length, 6.
        const double grade = std::strtod(reply.c_str() + 6, nullptr);
        // A value that is no number keeps the grade the treadmill had.
        if (std::isfinite(grade)) g_maxGrade = static_cast<float>(grade);
        return 0;
    }
    if (reply.compare(0, 5, "#NAK ") == 0) {
        const long code = std::atol(reply.c_str() + 5);
        // A NAK without a number is no acknowledgement either.
        if (code > 0 && code < 1000) return static_cast<int>(code);
    }
    // The length is above 5 here, so it is never taken for success.
    return static_cast<int>(reply.size());
}

bool powerjogSend(const char* command) {
    const int length = static_cast<int>(std::strlen(command));
    return WritePort(command, length) == length;
}

int PowerjogCheckReply(bool show) {
    // With a course loaded but the ride not running there is no wait and no error.
    if (g_ComStuff.bCourseLoaded && !g_ComStuff.bRunning) return 0;
    // A polling loop that is told to stop ends its wait too.
    const bool fromLoop = g_ComStuff.bRunning;
    std::string reply;
    int empty = 0;
    // Stands when the loop below runs out of tries without a complete reply.
    int result = kPowerjogTimeout;
    while (empty < kEmptyTries) {
        char byte = 0;
        if (ReadPort(&byte, 1) != 1) {
            // During the connect bRunning can be false from the outset; fromLoop keeps that from
            // ending the wait.
            if (fromLoop && !g_ComStuff.bRunning) return 0;
            ++empty;
            libraryClock().sleepMs(kEmptyWaitMs);
            continue;
        }
        // The limit is on empty reads in a row, not on the time of the whole reply.
        empty = 0;
        reply += byte;
        if (byte == '\r') {
            result = powerjogReplyResult(reply);
            break;
        }
        if (reply.size() >= kPowerjogReplyLimit) {
            DebugLog("a reply ran past 50 bytes without a carriage return; it was cut off", kPowerjogUnit, __LINE__,
                     true, static_cast<long>(reply.size()));
            // The length is not 0, so the cut-off reply counts as an error.
            result = static_cast<int>(reply.size());
            break;
        }
    }
    if (result != 0 && show) showError(result);
    return result;
}

}  // namespace ergolink
