#pragma once

#include <string>

namespace protocol {

// The texts pushed to every page when the key arrives or leaves.
std::string BuildInsertEvent();
std::string BuildPullOutEvent();

}  // namespace protocol
