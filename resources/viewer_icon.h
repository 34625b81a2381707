// The Fylex icon as the program carries it: the PNG images rendered from packaging/fylex.svg at
// build time, smallest first.
#pragma once

#include <string_view>
#include <vector>

// The images' bytes live in the program for its whole run.
std::vector<std::string_view> ViewerIconImages();
