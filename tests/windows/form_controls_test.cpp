// The native windows look their controls up by design name the way the Qt
// windows do: a name the window's description does not have stops the
// process.
#include <gtest/gtest.h>

#include "ui/form/WindowDescription.h"
#include "ui/win/FormControls.h"

namespace kestrava::testing {
namespace {

TEST(FormControls, AnUnknownControlNameStopsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  win::FormControls controls(SettingsWindowDescription());
  EXPECT_DEATH(controls.Text("edNope"), "no control edNope in fSettings");
  EXPECT_DEATH(controls.SetVisible("imNope", true), "no control imNope in fSettings");
}

}  // namespace
}  // namespace kestrava::testing
