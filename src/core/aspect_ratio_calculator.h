#pragma once

namespace kelvo {

// A width:height ratio in lowest terms.
struct AspectRatio {
  int widthSide = 0;
  int heightSide = 0;

  friend bool operator==(const AspectRatio&, const AspectRatio&) = default;
};

class AspectRatioCalculator {
 public:
  // Both sides truncated to whole numbers, then divided by their greatest
  // common divisor. A zero side keeps the other side as it is (gcd(0, n) is
  // n), and 0 x 0 stays 0:0.
  static AspectRatio calculate(double width, double height);
};

}  // namespace kelvo
