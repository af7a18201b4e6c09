// Text operations of the open handler.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace gateway {

// Appends to parts the non-empty pieces of text between any of the
// separator characters, in order; returns how many it appended.
size_t SplitString(const std::string& text, const std::string& separators,
                   std::vector<std::string>& parts);

// The path of a request URI: its first non-empty piece between "?"s, or
// "" when there is none.
std::string ParseRequestUri(const std::string& uri);

}  // namespace gateway
