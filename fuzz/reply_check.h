// What every reply must be, whatever the request: a styled JSON object
// carrying "ErrorCode", "FunctionType" and "Random". Aborts otherwise.
#pragma once

#include <cstdlib>
#include <string>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <json/reader.h>
#pragma GCC diagnostic pop

inline void CheckReply(const std::string& reply) {
  Json::Value root;
  Json::Reader reader;
  if (reply.size() < 4 || reply.compare(reply.size() - 2, 2, "}\n") != 0 ||
      !reader.parse(reply, root) || !root.isObject() ||
      !root["ErrorCode"].isInt() || !root["Random"].isInt() ||
      !root["FunctionType"].isString()) {
    std::abort();
  }
}
