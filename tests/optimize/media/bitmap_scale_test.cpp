#include "optimize/media/bitmap_scale.h"

#include <gtest/gtest.h>

#include "core/matrix_item.h"

namespace kv {
namespace {

struct LimitCase {
  int w, h;
  double fx, fy;
  int newW, newH;
};

TEST(LimitScale, NarrowsFactorsToAShrinkOfAtLeastTwoPixelsAndAtLeastOnePixelLeft) {
  const LimitCase cases[] = {
      // Factor 0.99 would keep 100 of 100 pixels: two pixels go.
      {100, 100, 0.99, 0.99, 98, 98},
      // A real shrink passes unchanged.
      {100, 50, 0.5, 0.5, 50, 25},
      // 2 pixels: rule 1 gives 0, rule 3 then one pixel.
      {2, 2, 0.99, 0.99, 1, 1},
      {1, 1, 0.5, 0.5, 1, 1},
      // A tiny factor keeps one pixel.
      {300, 7, 0.001, 0.6, 1, 4},
      // Odd sizes round halves away from zero: 5 × 0.5 = 2.5 → 3.
      {5, 33, 0.5, 0.5, 3, 17},
  };
  for (const LimitCase& c : cases) {
    double fx = c.fx;
    double fy = c.fy;
    LimitScale(c.w, c.h, fx, fy);
    EXPECT_EQ(NearestSize(c.w * fx), c.newW) << c.w << " x " << c.h << " at " << c.fx;
    EXPECT_EQ(NearestSize(c.h * fy), c.newH) << c.w << " x " << c.h << " at " << c.fy;
  }
}

CMatrixItem Matrix(float a, float b, float c, float d) {
  CMatrixItem m;
  m.scaleX = a;
  m.rotateSkew0 = b;
  m.rotateSkew1 = c;
  m.scaleY = d;
  m.translateX = 77;
  m.translateY = -5;
  return m;
}

TEST(MaxFillScale, LargestScalePerAxisOrUnknown) {
  CMatrixItem plain = Matrix(20, 0, 0, 10);
  CMatrixItem larger = Matrix(40, 0, 0, 5);
  CMatrixItem mirrored = Matrix(-60, 0, 0, -10);
  CMatrixItem turned = Matrix(0, 30, -30, 0);  // a quarter turn at 30 twips per pixel
  CMatrixItem flat = Matrix(0, 0, 0, 0);

  auto s = MaxFillScale({{&plain, &larger}, false});
  ASSERT_TRUE(s.has_value());
  EXPECT_DOUBLE_EQ(s->sx, 40);
  EXPECT_DOUBLE_EQ(s->sy, 10);

  // Mirrored and rotated fills count by their size.
  s = MaxFillScale({{&plain, &mirrored}, false});
  ASSERT_TRUE(s.has_value());
  EXPECT_DOUBLE_EQ(s->sx, 60);
  s = MaxFillScale({{&turned}, false});
  ASSERT_TRUE(s.has_value());
  EXPECT_DOUBLE_EQ(s->sx, 30);
  EXPECT_DOUBLE_EQ(s->sy, 30);

  // Unknown: no fill, a use other than a fill, or nothing but flat fills.
  EXPECT_FALSE(MaxFillScale({{}, false}).has_value());
  EXPECT_FALSE(MaxFillScale({{&plain}, true}).has_value());
  EXPECT_FALSE(MaxFillScale({{&flat}, false}).has_value());
}

TEST(CompensateFills, MatrixColumnsFollowTheNewPixelSize) {
  CMatrixItem plain = Matrix(20, 0, 0, 20);
  CMatrixItem turned = Matrix(0, 30, -30, 0);
  CompensateFills({{&plain, &turned}, false}, 0.5, 0.25);
  EXPECT_FLOAT_EQ(plain.scaleX, 40);
  EXPECT_FLOAT_EQ(plain.scaleY, 80);
  // The pixel x axis is the first column (scale X, skew 0), y the second.
  EXPECT_FLOAT_EQ(turned.rotateSkew0, 60);
  EXPECT_FLOAT_EQ(turned.rotateSkew1, -120);
  EXPECT_EQ(turned.translateX, 77);
  EXPECT_EQ(turned.translateY, -5);
}

}  // namespace
}  // namespace kv
