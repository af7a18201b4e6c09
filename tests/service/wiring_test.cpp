// The stop's order from inside the service process: window, loop,
// registry, with pages connected and before anything runs.
#include <gtest/gtest.h>

#include "tests/common/child_process.h"
#include "tests/common/machine_root.h"
#include "tests/common/test_client.h"

namespace service_test {
namespace {

using test_support::ChildProcess;
using test_support::TestClient;

TEST(ServiceWiringTest, StopWithPagesEmptiesTheRegistryAndEndsTheWindow) {
  test_support::TemporaryMachineRoot root;
  ChildProcess driver({WIRING_DRIVER, "stop-with-pages"});
  ASSERT_TRUE(driver.WaitForErrors("ready\n"));
  TestClient pages[3];
  for (TestClient& page : pages) {
    ASSERT_TRUE(page.Connect("ws://127.0.0.1:8189/"));
  }
  driver.Write("stop\n");
  EXPECT_EQ(driver.Wait(), 0);
  // The driver's probe of the port leaves a line of the library's error
  // log beside its own.
  EXPECT_NE(driver.Errors().find("\nregistry:0 window:null thread:null\n"),
            std::string::npos)
      << driver.Errors();
  for (TestClient& page : pages) EXPECT_TRUE(page.WaitClosed());
}

TEST(ServiceWiringTest, StopBeforeTheRunMakesTheRunReturnAtOnce) {
  test_support::TemporaryMachineRoot root;
  ChildProcess driver({WIRING_DRIVER, "stop-first"});
  EXPECT_EQ(driver.Wait(), 0);
  EXPECT_EQ(driver.Errors(), "returned registry:0\n");
}

}  // namespace
}  // namespace service_test
