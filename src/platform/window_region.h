// window_region.h - a window's shape as the rectangles that cover it.
#pragma once

#include <vector>

#include "platform/app_shell.h"

namespace qnvx::platform {

// The shape as bands of whole pixels, top to bottom, each band one rectangle of rows that
// share their left and right edges. A pixel belongs to the shape when its centre does.
// Shape::none and empty bounds give no rectangles.
std::vector<Rect> region_rects(const WindowRegion& region);

} // namespace qnvx::platform
