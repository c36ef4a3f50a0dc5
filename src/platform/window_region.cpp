#include "platform/window_region.h"

#include <algorithm>
#include <cmath>

namespace qnvx::platform {
namespace {

// How far in from each side the shape starts on the line at height y below the top: an
// ellipse of half-axes a and b, or a box of height h with corners of radius r.
double ellipse_inset(double y, double a, double b) {
  const double dy = (y - b) / b;
  return a - a * std::sqrt(std::max(0.0, 1 - dy * dy));
}

double corner_inset(double y, double h, double r) {
  const double from_edge = std::min(y, h - y);
  if (from_edge >= r) return 0;
  const double dy = r - from_edge;
  return r - std::sqrt(std::max(0.0, r * r - dy * dy));
}

} // namespace

std::vector<Rect> region_rects(const WindowRegion& region) {
  const Rect& b = region.bounds;
  std::vector<Rect> out;
  if (region.shape == WindowRegion::Shape::none || b.width <= 0 || b.height <= 0) return out;
  const double w = b.width, h = b.height;
  const double r = std::clamp<double>(region.radius, 0, std::min(w, h) / 2);
  for (int row = 0; row < b.height; ++row) {
    const double y = row + 0.5;
    const double inset = region.shape == WindowRegion::Shape::ellipse
                             ? ellipse_inset(y, w / 2, h / 2)
                             : corner_inset(y, h, r);
    // The first column whose centre lies inside; the right side mirrors it.
    const int left = static_cast<int>(std::ceil(inset - 0.5));
    const int width = b.width - 2 * left;
    if (width <= 0) continue;
    if (!out.empty() && out.back().x == b.x + left && out.back().width == width &&
        out.back().y + out.back().height == b.y + row) {
      ++out.back().height;
      continue;
    }
    out.push_back({b.x + left, b.y + row, width, 1});
  }
  return out;
}

} // namespace qnvx::platform
