/*
 * Runs parseWholeNumber over a table of accepted and rejected texts, checking both the returned
 * flag and the output value.
 */
#include "controls/NumberText.h"

#include <gtest/gtest.h>

namespace WindowsLib {
namespace {

TEST(NumberText, OnlyAWholeFiniteNumberIsRead) {
  struct Case {
    const char* text;
    bool read;
    double value;
  };
  const Case cases[] = {
      {"12", true, 12},    {"-0.5", true, -0.5}, {".5", true, 0.5}, {"1e3", true, 1000},
      {" 7 ", true, 7},    {"+2", true, 2},      {"3.", true, 3},   {"", false, 0},
      {"  ", false, 0},    {"-", false, 0},      {".", false, 0},   {"abc", false, 0},
      {"12abc", false, 0}, {"1 2", false, 0},    {"inf", false, 0}, {"nan", false, 0},
      {"1e400", false, 0}, {"--1", false, 0},    {"+-1", false, 0}, {"0x10", false, 0},
  };
  for (const Case& c : cases) {
    // No accepted row expects -99, so this shows whether the output was written: "12abc" must
    // return false and leave -99 in place.
    double value = -99;
    EXPECT_EQ(parseWholeNumber(c.text, value), c.read) << '"' << c.text << '"';
    EXPECT_EQ(value, c.read ? c.value : -99) << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace WindowsLib
