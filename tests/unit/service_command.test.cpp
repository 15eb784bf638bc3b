#include "launcher/service_command.h"

#include <gtest/gtest.h>

namespace vyn {
namespace {

using Strings = std::vector<std::string>;

TEST(ServiceCommand, ServiceArgumentsEndInThePortAsPlainDigits) {
  EXPECT_EQ(service_arguments(18966), (Strings{"--yes", "@talvane-ai/vyn", "web", "--port", "18966"}));
  EXPECT_EQ(service_arguments(8080).back(), "8080");
  EXPECT_EQ(service_arguments(1).back(), "1");
  EXPECT_EQ(service_arguments(65535).back(), "65535");
}

}  // namespace
}  // namespace vyn
