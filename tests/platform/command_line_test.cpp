#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/command_line.h"

namespace {

using platform::SplitCommandLine;
using Arguments = std::vector<std::string>;

TEST(CommandLine, SplitsByTheWindowsRules) {
  const struct {
    const char* line;
    Arguments arguments;
  } cases[] = {
      {"", {""}},
      {"prog", {"prog"}},
      {"prog  a\tb  ", {"prog", "a", "b"}},
      // The program's name knows quotes but no escapes.
      {"\"C:\\a b\\prog\" x", {"C:\\a b\\prog", "x"}},
      {"pr\"o g\"x y", {"pro gx", "y"}},
      {"p\\\" x", {"p\\ x"}},
      // Later arguments: quotes group, backslashes count only before one.
      {"p \"a b\" c", {"p", "a b", "c"}},
      {"p a\"b c\"d", {"p", "ab cd"}},
      {"p \"\"", {"p", ""}},
      {"p a\\b\\\\c", {"p", "a\\b\\\\c"}},
      {"p a\\\"b", {"p", "a\"b"}},
      {"p a\\\\\"b c\"", {"p", "a\\b c"}},
      {"p a\\\\\\\"b", {"p", "a\\\"b"}},
      {"p \"a\"\"b\"", {"p", "a\"b"}},
      {"p \"a b", {"p", "a b"}},
      {"p \"a\\\\\"", {"p", "a\\"}},
      // Nothing else means anything: no shell reads the line.
      {"/c start explorer \"http://h/?a=1&calc|x>y^z\"",
       {"/c", "start", "explorer", "http://h/?a=1&calc|x>y^z"}},
      {"p $HOME `id` ;x", {"p", "$HOME", "`id`", ";x"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SplitCommandLine(c.line), c.arguments) << c.line;
  }
}

}  // namespace
