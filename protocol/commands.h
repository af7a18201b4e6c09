// The command handlers of the table, one per "FunctionType".
#pragma once

#include "protocol/command_table.h"

namespace protocol::commands {

bool GetVersion(Members& in, Reply& out);
bool CheckInstall(Members& in, Reply& out);
bool Find(Members& in, Reply& out);
bool Uninitialization(Members& in, Reply& out);

}  // namespace protocol::commands
