#include "ui/modelbuilder/view_links.h"

#include <utility>

#include "ui/charts/painter.h"
#include "ui/modelbuilder/view_block.h"
#include "ui/shell/metrics.h"
#include "ui/shell/theme.h"

namespace selkar::tb3 {
namespace {

constexpr double link_line = 2.0;

void draw_path(gfx::Painter& painter, const gfx::rgba_t& colour, const std::vector<point_t>& path) {
  const double s = metrics::model_spacing;
  for (std::size_t i = 1; i < path.size(); ++i) {
    painter.line(colour, path[i - 1].x, path[i - 1].y, path[i].x, path[i].y, link_line);
  }
  for (std::size_t i = 1; i + 1 < path.size(); ++i) {
    painter.fill_rectangle(colour, path[i].x - s / 2.0, path[i].y - s / 2.0, s, s);
  }
}

}  // namespace

std::vector<point_t> route_link(const ViewBlockSubSys&, int x0, int y0, int x1, int y1) {
  return {{static_cast<float>(x0), static_cast<float>(y0)}, {static_cast<float>(x1), static_cast<float>(y1)}};
}

void ViewLinks::insert(link_t& link) {
  link_t added = link;
  added.path = std::move(link.path);
  link.path.clear();
  links.push_back(std::move(added));
}

void ViewLinks::route_block(const ViewBlock& block, const ViewBlockSubSys& subsystem) {
  for (link_t& link : links) {
    if (link.source != &block && link.destination != &block) continue;
    if (link.source == nullptr || link.destination == nullptr) continue;
    // Port positions are truncated toward zero, as the router works in whole units.
    const ImVec2 from = link.source->outport_position(link.source_port);
    const ImVec2 to = link.destination->port_position(link.destination_port);
    link.path = route_link(subsystem, static_cast<int>(from.x), static_cast<int>(from.y), static_cast<int>(to.x),
                           static_cast<int>(to.y));
  }
}

void ViewLinks::remove_input(const ViewBlock* block, std::int16_t port) {
  std::erase_if(links, [&](const link_t& l) { return l.destination == block && l.destination_port == port; });
}

void ViewLinks::remove_output(const ViewBlock* block, std::int16_t port) {
  std::erase_if(links, [&](const link_t& l) { return l.source == block && l.source_port == port; });
}

void ViewLinks::close_input_gap(const ViewBlock* block, std::int16_t port) {
  for (link_t& l : links) {
    if (l.destination == block && l.destination_port >= port && l.destination_port > 0) --l.destination_port;
  }
}

void ViewLinks::close_output_gap(const ViewBlock* block, std::int16_t port) {
  for (link_t& l : links) {
    if (l.source == block && l.source_port >= port && l.source_port > 0) --l.source_port;
  }
}

void ViewLinks::remove_block(const ViewBlock* block) {
  std::erase_if(links, [&](const link_t& l) { return l.source == block || l.destination == block; });
  // A link being drawn from or to the block ends with it.
  if (pending.source == block || pending.destination == block) {
    pending.source = nullptr;
    pending.destination = nullptr;
    pending.path.clear();
  }
}

void ViewLinks::clear() {
  links.clear();
  pending = {};
  anchor = {};
}

void ViewLinks::draw(gfx::Painter& painter) const {
  const ImVec4& c = theme::text[theme::index(painter.theme())];
  const gfx::rgba_t colour{c.x, c.y, c.z, c.w};
  draw_path(painter, colour, pending.path);
  for (const link_t& link : links) draw_path(painter, colour, link.path);
}

}  // namespace selkar::tb3
