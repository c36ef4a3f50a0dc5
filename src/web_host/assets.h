// assets.h - files compiled into the program and served by the web bridge.
#pragma once

#include <span>
#include <string_view>

namespace qnvx::web_host {

struct Asset {
  std::string_view path; // below the tree's root, '/'-separated, such as "js/bridge.js"
  std::string_view bytes;
};

// The program's own pages: the web/ tree, sorted by path (generated at build time).
std::span<const Asset> web_assets();

// The asset at `path` in a table sorted by path; none when absent.
const Asset* find_asset(std::span<const Asset> table, std::string_view path);

// The Content-Type of a file by its extension; "application/octet-stream" when unknown.
std::string_view content_type(std::string_view path);

} // namespace qnvx::web_host
