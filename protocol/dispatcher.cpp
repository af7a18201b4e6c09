#include "protocol/dispatcher.h"

#include "protocol/command_table.h"
#include "protocol/members.h"
#include "protocol/reply.h"

namespace protocol {
namespace {

std::string RefusedReply(std::string_view name, int32_t random) {
  Reply reply;
  reply.Set("ErrorCode", 255);
  reply.Set("FunctionType", std::string(name));
  reply.Set("Random", random);
  return reply.ToStyledString();
}

}  // namespace

std::string DispatchRequest(CommandRequest& request) {
  request.SplitFrame();

  int32_t random = 0;
  if (!request.ReadIntMember("Random", random)) random = 0;

  std::string_view name;
  if (!request.ReadTextMember("FunctionType", name)) {
    return RefusedReply("", random);
  }

  const Command* command = FindCommand(name);
  if (command == nullptr || command->run == nullptr) {
    return RefusedReply(name, random);
  }

  Reply reply;
  Members members(request);
  if (!command->run(members, reply)) return RefusedReply(name, random);
  reply.Set("FunctionType", std::string(command->name));
  reply.Set("Random", random);
  return reply.ToStyledString();
}

}  // namespace protocol
