// The numbers the tile rules derive their reaches from are the shaders' own:
// each is a #define in the assembled programs, written from its one
// declaration, and the shader text uses the name, not a number of its own.
// A drip made longer in the shader alone no longer passes: either the name is
// kept (and the tile rules follow) or the text stops using it (and this test
// fails).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "framework/EffectView.h"
#include "effects/glorp/Glorp.h"
#include "effects/glorp/GlorpLook.h"
#include "framework/LookConstants.h"

namespace {

size_t Count(const std::string& text, const std::string& word) {
  size_t n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

// A GLSL float literal that reads back as the same float.
TEST(LookConstantsTest, DefinesReadBackAsTheSameFloat) {
  const float values[] = {0.14f, 0.002f, 0.57f, 1.0f, 2.0f, 1e-7f, 123456.7f};
  for (float v : values) {
    const fx::LookConstant c{"X", v};
    const std::string text = fx::LookDefines(&c, 1);
    ASSERT_EQ(text.rfind("#define X ", 0), 0u) << text;
    ASSERT_EQ(text.back(), '\n');
    const std::string number = text.substr(10, text.size() - 11);
    EXPECT_NE(number.find_first_of(".e"), std::string::npos) << number;
    EXPECT_EQ(std::strtof(number.c_str(), nullptr), v) << number;
  }
}

TEST(LookConstantsTest, EveryConstantIsDefinedAndUsedInTheProgramsThatNeedIt) {
  Glorp glorp;
  const std::string& main = glorp.GetFragmentText();
  const std::string& pre = fx::Inspect(glorp).Setup().preText;
  for (const fx::LookConstant& c : fx::library::kAll) {
    const std::string define = fx::LookDefines(&c, 1);
    EXPECT_EQ(Count(main, define), 1u) << c.name;
    EXPECT_EQ(Count(pre, define), 1u) << c.name;
    EXPECT_GE(Count(main, c.name), 2u) << c.name << " is not used by the main program";
  }
  for (const fx::LookConstant& c : glorp::kAll) {
    const std::string define = fx::LookDefines(&c, 1);
    EXPECT_EQ(Count(main, define), 1u) << c.name;
    EXPECT_GE(Count(main, c.name) + Count(pre, c.name), 3u) << c.name << " is not used";
  }
}

}  // namespace
