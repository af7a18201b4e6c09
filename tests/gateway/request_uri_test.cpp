#include "gateway/request_uri.h"

#include <gtest/gtest.h>

namespace {

TEST(SplitStringTest, AppendsTheNonEmptyPiecesBetweenAnySeparator) {
  const struct {
    std::string text;
    std::string separators;
    std::vector<std::string> appended;
  } cases[] = {
      {"a?b", "?", {"a", "b"}},
      {"??a??b?", "?", {"a", "b"}},
      {"a,b;c", ",;", {"a", "b", "c"}},
      {"abc", "?", {"abc"}},
      {"???", "?", {}},
      {"", "?", {}},
      {"abc", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " / " + c.separators);
    std::vector<std::string> parts = {"kept"};
    EXPECT_EQ(gateway::SplitString(c.text, c.separators, parts),
              c.appended.size());
    std::vector<std::string> expected = {"kept"};
    expected.insert(expected.end(), c.appended.begin(), c.appended.end());
    EXPECT_EQ(parts, expected);
  }
}

TEST(ParseRequestUriTest, GivesTheFirstPieceBetweenQuestionMarks) {
  const struct {
    std::string uri;
    std::string path;
  } cases[] = {
      {"/", "/"},      {"/abc?x=1", "/abc"}, {"/a?b?c", "/a"},
      {"?x=1", "x=1"}, {"??a?b", "a"},       {"?", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gateway::ParseRequestUri(c.uri), c.path) << c.uri;
  }
}

}  // namespace
