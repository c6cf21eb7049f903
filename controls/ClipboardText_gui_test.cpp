/*
 * Copies a text with a line break and a non-ASCII character, reads it back, and checks that two
 * refused texts leave it there.
 */
#include "controls/ClipboardText.h"

#include <gtest/gtest.h>

#include "controls/testing/GuiTest.h"

namespace WindowsLib {
namespace {

TEST(ClipboardTextTest, CopiesUtf8TextAndRefusesAnEmptyOneWithoutTouchingTheClipboard) {
  Pelorvane::Testing::TestFrame frame;
  frame.show();
  const std::string text = "Hardware 4.2\n12 \u00B0C";
  ASSERT_EQ(copyTextToClipboard(text, frame.get()), 0);
  EXPECT_EQ(Pelorvane::Testing::clipboardText(), text);

  EXPECT_EQ(copyTextToClipboard("", frame.get()), -159);
  // The byte FF never occurs in UTF-8, so the conversion fails.
  EXPECT_EQ(copyTextToClipboard("bad \xFF byte", frame.get()), -299);
  EXPECT_EQ(Pelorvane::Testing::clipboardText(), text);
}

}  // namespace
}  // namespace WindowsLib
