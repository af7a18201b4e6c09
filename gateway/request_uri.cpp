#include "gateway/request_uri.h"

namespace gateway {

size_t SplitString(const std::string& text, const std::string& separators,
                   std::vector<std::string>& parts) {
  if (text.empty() || separators.empty()) return 0;
  size_t appended = 0;
  size_t start = text.find_first_not_of(separators);
  while (start != std::string::npos) {
    const size_t end = text.find_first_of(separators, start);
    parts.push_back(text.substr(start, end - start));
    ++appended;
    if (end == std::string::npos) break;
    start = text.find_first_not_of(separators, end);
  }
  return appended;
}

std::string ParseRequestUri(const std::string& uri) {
  std::vector<std::string> pieces;
  if (SplitString(uri, "?", pieces) == 0) return std::string();
  return std::move(pieces.front());
}

}  // namespace gateway
