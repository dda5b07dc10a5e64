// QIV_UPDATE_REFERENCES: only "1" rewrites the references, unset or empty
// compares, anything else is an error.
#include <gtest/gtest.h>

#include "tests/ReferenceMode.h"
#include "tests/unit/ScopedEnv.h"

namespace {

using reftest::ReferenceMode;

// Runs each value through the direct function and through the environment, which must agree, and
// then checks the error text for a bad value. Matching is exact, so blanks or extra digits around
// the 1 make it invalid.
TEST(ReferenceMode, OnlyOneRewritesAndOtherValuesAreErrors) {
  const struct {
    const char* value;
    ReferenceMode mode;
  } cases[] = {
      {nullptr, ReferenceMode::Compare}, {"", ReferenceMode::Compare},
      {"1", ReferenceMode::Rewrite},     {"0", ReferenceMode::Invalid},
      {"no", ReferenceMode::Invalid},    {"false", ReferenceMode::Invalid},
      {"true", ReferenceMode::Invalid},  {"yes", ReferenceMode::Invalid},
      {"11", ReferenceMode::Invalid},    {" 1", ReferenceMode::Invalid},
      {"1 ", ReferenceMode::Invalid},    {"01", ReferenceMode::Invalid},
  };
  for (const auto& c : cases) {
    // A string can't be built from null, so unset gets its own label; the quotes make the blanks
    // in " 1" visible.
    SCOPED_TRACE(c.value ? std::string("\"") + c.value + "\"" : std::string("unset"));
    EXPECT_EQ(reftest::ReferenceModeOf(c.value), c.mode);
    testenv::ScopedEnv env("QIV_UPDATE_REFERENCES", c.value);
    EXPECT_EQ(reftest::ReferenceModeFromEnvironment(), c.mode);
  }
}

// The quoted value lets a reader of the message see exactly what was set.
TEST(ReferenceMode, TheErrorNamesTheValueAndTheOneThatRewrites) {
  testenv::ScopedEnv env("QIV_UPDATE_REFERENCES", "0");
  const std::string message = reftest::InvalidReferenceModeMessage();
  EXPECT_NE(message.find("QIV_UPDATE_REFERENCES=\"0\""), std::string::npos) << message;
  EXPECT_NE(message.find("only 1 rewrites"), std::string::npos) << message;
}

}  // namespace
