// gtest main with the programs' application object. Offscreen unless the
// caller chose a platform (end-to-end runs use a real X display).
#include <gtest/gtest.h>

#include "platform/application.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  platform::Application app(argc, argv);
  return RUN_ALL_TESTS();
}
