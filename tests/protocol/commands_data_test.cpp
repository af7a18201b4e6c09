#include <string>

#include "tests/protocol/commands_harness.h"

namespace commands_test {
namespace {

using fake::U32;
using namespace std::string_literals;

TEST_F(CommandsTest, DataAreaRandomAndModules) {
  const std::string full(4096, 'd');
  const Case cases[] = {
      // Read data: text up to the first zero byte, only on success.
      {"DorelReadData",
       R"("Index":1,"Address":16,"Length":8)",
       "key_read_data",
       {0, {"abc\0\0def"s}},
       {1, 16, 8},
       R"({"ErrorCode":0,"Data":"abc"})"},
      {"DorelReadData",
       "",
       "key_read_data",
       {},
       {0, 0, 0},
       R"({"ErrorCode":0,"Data":""})"},
      {"DorelReadData",
       R"("Length":4)",
       "key_read_data",
       {0, {"\0abc"s}},
       {0, 0, 4},
       R"({"ErrorCode":0,"Data":""})"},
      {"DorelReadData",
       R"("Length":3)",
       "key_read_data",
       {0x80000005, {"abc"}},
       {0, 0, 3},
       R"({"ErrorCode":5})"},
      {"DorelReadData",
       R"("Address":"16")",
       "key_read_data",
       {},
       {},
       R"({"ErrorCode":255})"},
      // The read buffer's 4096 bytes bound "Length" and "Data".
      {"DorelReadData",
       R"("Length":4096)",
       "key_read_data",
       {0, {full}},
       {0, 0, 4096},
       R"({"ErrorCode":0,"Data":")" + full + "\"}"},
      {"DorelReadData",
       R"("Length":4097)",
       "key_read_data",
       {},
       {},
       R"({"ErrorCode":-1})"},
      {"DorelReadData",
       R"("Length":-1)",
       "key_read_data",
       {},
       {},
       R"({"ErrorCode":-1})"},
      // Write data: the text as it stands, "Length" as given.
      {"DorelWriteData",
       R"("Index":2,"Address":16,"Length":4,"Data":"0A0B")",
       "key_write_data",
       {0x80000006, {}},
       {2, 16, 4, "0A0B"},
       R"({"ErrorCode":6})"},
      {"DorelWriteData",
       R"("Length":9)",
       "key_write_data",
       {},
       {0, 0, 9, ""},
       R"({"ErrorCode":0})"},
      {"DorelWriteData",
       R"("Length":4,"Data":1234)",
       "key_write_data",
       {},
       {},
       R"({"ErrorCode":255})"},
      // Random numbers: the low 16 bits of each cell, in every reply.
      {"DoRelRandom",
       R"("Index":1)",
       "key_random",
       {0, {U32(305419896), U32(1), U32(0xFFFF), U32(0x10000)}},
       {1},
       R"({"ErrorCode":0,"Random1":22136,"Random2":1,"Random3":65535,)"
       R"("Random4":0})"},
      {"DoRelRandom",
       "",
       "key_random",
       {0x80000009, {U32(5)}},
       {0},
       R"({"ErrorCode":9,"Random1":5,"Random2":0,"Random3":0,"Random4":0})"},
      // Modules.
      {"DoRelSetModule",
       R"("Index":1,"ModuleIndex":3,"Value":2.9)",
       "key_set_module",
       {},
       {1, 3, 2, 0},
       R"({"ErrorCode":0})"},
      {"DoRelSetModule",
       R"("ModuleIndex":3,"Value":true,"Mode":-2)",
       "key_set_module",
       {7, {}},
       {0, 3, 1, -2},
       R"({"ErrorCode":7})"},
      {"DoRelSetModule",
       R"("ModuleIndex":[1])",
       "key_set_module",
       {},
       {},
       R"({"ErrorCode":255})"},
      {"DoRelGetModule",
       R"("ModuleIndex":4)",
       "key_get_module",
       {0, {U32(100)}},
       {0, 4},
       R"({"ErrorCode":0,"Value":100})"},
      {"DoRelGetModule",
       R"("ModuleIndex":4)",
       "key_get_module",
       {3, {U32(0xFFFFFFFF)}},
       {0, 4},
       R"({"ErrorCode":3,"Value":-1})"},
      {"DoRelGetModule",
       "",
       "key_get_module",
       {3, {}},
       {0, 0},
       R"({"ErrorCode":3,"Value":0})"},
      {"DoRelDecraseModule",
       R"("Index":1,"ModuleIndex":5)",
       "key_decrease_module",
       {0x80000004, {}},
       {1, 5},
       R"({"ErrorCode":4})"},
      {"DoRelCheckModule",
       R"("ModuleIndex":5)",
       "key_check_module",
       {0, {U32(1), U32(0)}},
       {0, 5},
       R"({"ErrorCode":0,"IsZero":1,"CanDecrase":0})"},
      {"DoRelCheckModule",
       R"("ModuleIndex":5)",
       "key_check_module",
       {2, {}},
       {0, 5},
       R"({"ErrorCode":2,"IsZero":0,"CanDecrase":0})"},
  };
  for (const Case& c : cases) ExpectCase(c);
}

TEST_F(CommandsTest, RandomReplyIsByteExact) {
  fake::Script("key_random", {0, {U32(1), U32(2), U32(0x12345678)}});
  EXPECT_EQ(Dispatch("DoRelRandom", ""),
            "{\n"
            "   \"ErrorCode\" : 0,\n"
            "   \"FunctionType\" : \"DoRelRandom\",\n"
            "   \"Random\" : 7,\n"
            "   \"Random1\" : 1,\n"
            "   \"Random2\" : 2,\n"
            "   \"Random3\" : 22136,\n"
            "   \"Random4\" : 0\n"
            "}\n");
}

}  // namespace
}  // namespace commands_test
