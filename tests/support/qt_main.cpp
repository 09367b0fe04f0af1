// gtest main with the programs' application object. Offscreen unless the
// caller chose a platform (end-to-end runs use a real X display).
#include <gtest/gtest.h>

#include "platform/app/application.h"

namespace {

// Every test starts with the application as a fresh program finds it: no
// termination asked for, and none left queued by an earlier test.
class FreshApplication : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { platform::Application::instance()->CancelTerminate(); }
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  platform::Application app(argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshApplication);
  return RUN_ALL_TESTS();
}
