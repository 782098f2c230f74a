// The model root and the canvas's navigation.
#include "ui/modelbuilder/tb3.h"

#include <gtest/gtest.h>

#include <memory>

namespace tb3 = selkar::tb3;

namespace {

TEST(ModelRoot, SetupAsMainReplacesTheRootAndResetNavigatesToIt) {
  tb3::setup_as_main();
  std::weak_ptr<tb3::ViewBlockSubSys> old = tb3::root_subsystem;
  tb3::model_builder.initialize();
  ASSERT_EQ(tb3::model_builder.ground.navigation.size(), 1u);
  tb3::setup_as_main();
  // The canvas keeps the old root alive until it is reset.
  EXPECT_FALSE(old.expired());
  tb3::model_builder.ground.reset();
  EXPECT_TRUE(old.expired());
  ASSERT_EQ(tb3::model_builder.ground.navigation.size(), 1u);
  EXPECT_EQ(tb3::model_builder.ground.navigation.front(), tb3::root_subsystem);
  EXPECT_EQ(tb3::root_subsystem->properties->name, "mainsys");
  EXPECT_EQ(tb3::root_subsystem->properties->id, 0u);
}

}  // namespace
