#include "web_host/window_calls.h"

#include <array>

#include "web_host/command_table.h"

namespace qnvx::web_host {
namespace {

using platform::AppShell;
using platform::Unit;

template <typename T> Reply value(const std::expected<T, std::string>& v) {
  if (!v) return std::unexpected(v.error());
  return Json(*v);
}

std::expected<double, std::string> number(const Json& args, const char* key) {
  auto it = args.find(key);
  if (it == args.end() || !it->is_number())
    return std::unexpected(std::string(key) + " must be a number");
  return it->get<double>();
}

std::expected<bool, std::string> flag(const Json& args, const char* key) {
  auto it = args.find(key);
  if (it == args.end() || !it->is_boolean())
    return std::unexpected(std::string(key) + " must be true or false");
  return it->get<bool>();
}

Unit unit_of(const Json& args) {
  auto it = args.find("logical");
  return it != args.end() && it->is_boolean() && it->get<bool>() ? Unit::logical : Unit::physical;
}

using Op = Reply (*)(AppShell&, const std::string&, const Json&);

struct Operation {
  std::string_view name;
  Op run;
};

const std::array<Operation, 16> kOperations{{
    {"show",
     [](AppShell& s, const std::string& l, const Json&) { return null_or_error(s.show(l)); }},
    {"hide",
     [](AppShell& s, const std::string& l, const Json&) { return null_or_error(s.hide(l)); }},
    {"focus",
     [](AppShell& s, const std::string& l, const Json&) { return null_or_error(s.focus(l)); }},
    {"close",
     [](AppShell& s, const std::string& l, const Json&) { return null_or_error(s.close(l)); }},
    {"reload",
     [](AppShell& s, const std::string& l, const Json&) { return null_or_error(s.reload(l)); }},
    {"startDragging", [](AppShell& s, const std::string& l,
                         const Json&) { return null_or_error(s.start_dragging(l)); }},
    {"isVisible",
     [](AppShell& s, const std::string& l, const Json&) { return value(s.is_visible(l)); }},
    {"scaleFactor",
     [](AppShell& s, const std::string& l, const Json&) { return value(s.scale_factor(l)); }},
    {"title", [](AppShell& s, const std::string& l, const Json&) { return value(s.title(l)); }},
    {"outerPosition",
     [](AppShell& s, const std::string& l, const Json&) -> Reply {
       auto p = s.outer_position(l);
       if (!p) return std::unexpected(p.error());
       return Json{{"x", p->x}, {"y", p->y}};
     }},
    {"innerSize",
     [](AppShell& s, const std::string& l, const Json&) -> Reply {
       auto e = s.inner_size(l);
       if (!e) return std::unexpected(e.error());
       return Json{{"width", e->width}, {"height", e->height}};
     }},
    {"setPosition",
     [](AppShell& s, const std::string& l, const Json& a) -> Reply {
       auto x = number(a, "x"), y = number(a, "y");
       if (!x) return std::unexpected(x.error());
       if (!y) return std::unexpected(y.error());
       return null_or_error(s.move(l, {*x, *y, unit_of(a)}));
     }},
    {"setSize",
     [](AppShell& s, const std::string& l, const Json& a) -> Reply {
       auto w = number(a, "width"), h = number(a, "height");
       if (!w) return std::unexpected(w.error());
       if (!h) return std::unexpected(h.error());
       return null_or_error(s.resize(l, {*w, *h, unit_of(a)}));
     }},
    {"setTitle",
     [](AppShell& s, const std::string& l, const Json& a) -> Reply {
       auto it = a.find("title");
       if (it == a.end() || !it->is_string())
         return std::unexpected(std::string("title must be a text"));
       return null_or_error(s.set_title(l, it->get<std::string>()));
     }},
    {"setAlwaysOnTop",
     [](AppShell& s, const std::string& l, const Json& a) -> Reply {
       auto on = flag(a, "on");
       if (!on) return std::unexpected(on.error());
       return null_or_error(s.set_always_on_top(l, *on));
     }},
    {"setIgnoreCursorEvents",
     [](AppShell& s, const std::string& l, const Json& a) -> Reply {
       auto ignore = flag(a, "ignore");
       if (!ignore) return std::unexpected(ignore.error());
       return null_or_error(s.set_click_through(l, *ignore));
     }},
}};

} // namespace

Reply run_window_call(AppShell& shell, const PageCall& call) {
  for (const auto& op : kOperations)
    if (op.name == call.name) return op.run(shell, call.label, call.args);
  return std::unexpected("unknown window operation: " + call.name);
}

} // namespace qnvx::web_host
