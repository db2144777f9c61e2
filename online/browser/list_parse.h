#pragma once

#include "online/browser/master_list.h"

#include <cstddef>

namespace mv2::online::listparse {

// Readers of what the master sends, working on the bytes the link's buffer holds
// from its front. Each returns an error code and the number of bytes it used;
// bytes of an element not yet complete stay for the next receive. When a callback
// disconnected the link meanwhile, they stop at once and report nothing used.

// The list reply: header, own address, key list, shared values, server records.
int parseList(MasterListLink* link, size_t* consumed);
// Messages after the list: key lists, pushed servers, keep-alives, removals.
int parseMessages(MasterListLink* link, size_t* consumed);

// Reports a list event; false when the callback disconnected the link (or made a
// new connection), so that the caller must stop reading.
bool report(MasterListLink* link, int event, ServerRec* server);

}  // namespace mv2::online::listparse
