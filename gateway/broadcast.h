// Key events to every open connection. Runs on the device monitor's
// thread, beside the server's loop.
#pragma once

#include <string>

namespace gateway {

// What the device monitor calls on a key arrival or removal. The context is
// the address of the service's CWebsockethppInc; it is only tested for
// null.
using DeviceEventCallback = void (*)(void* context);

// Sends text as one text message to every connection in the registry, in
// its order, holding the registry mutex for the whole walk. The first
// connection that cannot take it (its handle expired, or no longer open)
// ends the walk silently; the registry is left as it is. Raises nothing.
void BroadcastMessage(std::string text);

// Arrival and removal: broadcast the event text; nothing for a null
// context. Every failure is dropped.
void OnKeyInserted(void* context);
void OnKeyRemoved(void* context);

}  // namespace gateway
