// The library's status text. Messages are passed to SetComMsg all the same,
// but the text is never filled in: the host shows a status of its own.

#include "Ergolink/Ergolink.h"
#include "Ergolink/core/live_record.h"

const char* GetComMsg() {
    if (!pCSComStuff) return g_ComStuff.szComMsg;
    std::lock_guard<std::mutex> guard(*pCSComStuff);
    return g_ComStuff.szComMsg;
}

void SetComMsg(const char* /*text*/) {}
