// The command table: every "FunctionType" in compare order.
#pragma once

#include <array>
#include <string_view>

#include "protocol/members.h"
#include "protocol/reply.h"

namespace protocol {

// Reads the command's members and runs it, setting "ErrorCode" and the
// result members. Returns false when a member could not be read; the key
// has not been called then.
using CommandHandler = bool (*)(Members& in, Reply& out);

struct Command {
  std::string_view name;
  CommandHandler run;
};

constexpr size_t kCommandCount = 60;
extern const std::array<Command, kCommandCount> kCommandTable;

// The first entry whose name equals `name`, ASCII letters compared without
// case; null when none does.
const Command* FindCommand(std::string_view name);

}  // namespace protocol
