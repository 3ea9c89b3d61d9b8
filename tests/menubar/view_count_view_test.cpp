/*
 * Checks where the shortened format of a count changes.
 */
#include "menubar/view_count_view.h"

#include <gtest/gtest.h>

namespace kelvo::test {
namespace {

TEST(ViewCountView, FormattedCountShortensThousands) {
  // 9999 rounds up to 10.0k, but from 10000 on the rest is cut: 12345 gives 12k and 999999 gives
  // 999k.
  const std::pair<qint64, const char*> cases[] = {
      {0, "0"},       {999, "999"},   {1000, "1.0k"},   {1500, "1.5k"},     {9999, "10.0k"},
      {10000, "10k"}, {12345, "12k"}, {999999, "999k"}, {1000000, "1000k"},
  };
  for (const auto& [count, text] : cases) {
    EXPECT_EQ(ViewCountView::formattedCount(count).toStdString(), text) << count;
  }
}

}  // namespace
}  // namespace kelvo::test
