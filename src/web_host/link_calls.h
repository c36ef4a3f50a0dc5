// link_calls.h - a page's request to open a web address in the user's default browser.
//
// Only an absolute http: or https: address reaches the platform's link opener: that scheme in
// any letter case, "//" and a host, with no space or control character anywhere. file:,
// javascript:, data:, any other scheme, relative and scheme-relative addresses are refused
// with the reason, and nothing is opened.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "web_host/page_call.h"

namespace qnvx::web_host {

// The address as it is when it may be opened; otherwise why not.
std::expected<std::string, std::string> openable_link(std::string_view address);

// Opens the call's address (its name) when it may be opened: null, or the reason.
Reply run_link_call(const PageCall& call);

} // namespace qnvx::web_host
