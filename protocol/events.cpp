#include "protocol/events.h"

#include "protocol/reply.h"

namespace protocol {
namespace {

std::string BuildEvent(const char* name) {
  Reply event;
  event.Set("FunctionType", std::string(name));
  event.Set("ErrorCode", 0);
  return event.ToStyledString();
}

}  // namespace

std::string BuildInsertEvent() { return BuildEvent("DorelInsert"); }
std::string BuildPullOutEvent() { return BuildEvent("DorelPullingOut"); }

}  // namespace protocol
