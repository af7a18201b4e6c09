// The frame's own slots, on an object of a test's own.
#include "service/base_service.h"

#include <gtest/gtest.h>

#include "tests/common/machine_root.h"
#include "tests/common/stdout_capture.h"
#include "tools/service_registration.h"

namespace service_test {
namespace {

using namespace platform;

class IdleService : public service::BaseService {
 public:
  void Run() override {}
};

TEST(BaseServiceTest, NewObjectIsTheInstanceAndStartsStopped) {
  IdleService first;
  EXPECT_EQ(service::BaseService::instance(), &first);
  IdleService second;
  EXPECT_EQ(service::BaseService::instance(), &second);
  EXPECT_EQ(second.currentState(), SERVICE_STOPPED);
  EXPECT_EQ(std::u16string(second.name()), u"DorelWebSocket");
  EXPECT_TRUE(second.Init());
}

TEST(BaseServiceTest, StartThatNothingCanServeSaysSoWithoutALineEnd) {
  test_support::TemporaryMachineRoot root;
  std::string error;
  ASSERT_TRUE(service_manager::RegisterService(u"DorelWebSocket", error));
  IdleService service;
  test_support::StdoutCapture capture;
  service.Start();
  std::fflush(stdout);
  EXPECT_EQ(capture.Finish(), "Start Service Failed");
  EXPECT_EQ(service.currentState(), SERVICE_STOPPED);
}

}  // namespace
}  // namespace service_test
