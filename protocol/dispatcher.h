#pragma once

#include <string>

#include "protocol/command_request.h"

namespace protocol {

// Turns one request into its reply text. Raises nothing of its own; only
// the exhaustion of memory reaches the caller.
std::string DispatchRequest(CommandRequest& request);

}  // namespace protocol
