#include "ui/modelbuilder/view_block.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/services/num.h"
#include "base/services/str.h"
#include "platform/blocks/blocks.h"
#include "ui/charts/painter.h"
#include "ui/modelbuilder/editor_context.h"
#include "ui/shell/metrics.h"
#include "ui/shell/redraw.h"
#include "ui/shell/theme.h"
#include "ui/shell/undo.h"

namespace selkar::tb3 {

ViewBlock* dragged_block = nullptr;
ViewBlock* hovered_block = nullptr;
bool block_dragged = false;
hovered_port_t hovered_port;

namespace {

constexpr std::size_t widget_id_length = 8;
constexpr float highlight_margin = 2.0f;
constexpr double highlight_line = 1.0;
constexpr double outline_line = 2.0;

gfx::rgba_t rgba(const ImVec4& c) { return {c.x, c.y, c.z, c.w}; }

// Centre of port `index` of `count` spread over a block side of height h.
float port_centre_y(float y, float h, float g, std::uint64_t count, std::int16_t index) {
  const float n = static_cast<float>(count);
  const float i = static_cast<float>(index);
  return y + (i + 0.5f) * g + (h - n * g) / (n + 1.0f) * (i + 1.0f);
}

}  // namespace

float grid() { return metrics::model_spacing_wide; }
float small_spacing() { return metrics::gap; }

std::int16_t port_limit(std::uint64_t count) {
  return static_cast<std::int16_t>(std::min<std::uint64_t>(count, INT16_MAX));
}

ViewBlock::ViewBlock(std::uint64_t n_in, std::uint64_t n_out)
    : widget_id(trenka::str::random(widget_id_length)), properties(std::make_shared<trenka::PropertiesBlock>()) {
  trenka::PropertiesBlock& p = *properties;
  p.id = trenka::num::create_id();
  p.n_in = n_in;
  p.n_out = n_out;
  p.w = block_width;
  p.h = static_cast<float>(std::max(n_in, n_out)) * port_pitch + block_padding;
}

ViewBlock::~ViewBlock() {
  // A view being destroyed is no longer under the pointer or being dragged.
  if (dragged_block == this) dragged_block = nullptr;
  if (hovered_block == this) hovered_block = nullptr;
}

std::unique_ptr<trenka::IMetaBlock> ViewBlock::create_meta_block() {
  return trenka::factory::create(type(), properties);
}

ViewBlock* ViewBlock::find_block(std::uint64_t) { return nullptr; }

void ViewBlock::for_each(const std::function<void(ViewBlock*)>& f) { f(this); }

void ViewBlock::update_from_properties() {}

void ViewBlock::set_value(std::size_t, const var_t&) {}

void ViewBlock::on_double_click() {}

std::string_view ViewBlock::inport_name(std::size_t) { return {}; }

std::string_view ViewBlock::outport_name(std::size_t) { return {}; }

ImVec2 ViewBlock::port_position(std::int16_t index) const {
  const trenka::PropertiesBlock& p = *properties;
  const float g = grid();
  if (index < 0) return {p.x + p.w / 2.0f, p.y + g / 2.0f};
  return {p.x + g / 2.0f, port_centre_y(p.y, p.h, g, p.n_in, index)};
}

ImVec2 ViewBlock::outport_position(std::int16_t index) const {
  const trenka::PropertiesBlock& p = *properties;
  const float g = grid();
  return {p.x + p.w - g / 2.0f, port_centre_y(p.y, p.h, g, p.n_out, index)};
}

void ViewBlock::draw(gfx::Painter& painter) {
  const trenka::PropertiesBlock& p = *properties;
  const int t = theme::index(painter.theme());
  const double g = grid();
  painter.use_font_small();
  if (selected) {
    painter.rectangle(rgba(theme::orange), p.x - highlight_margin, p.y - highlight_margin, p.w + 2 * highlight_margin,
                      p.h + 2 * highlight_margin, highlight_line);
  } else if (error) {
    painter.rectangle(rgba(theme::red[t]), p.x - highlight_margin, p.y - highlight_margin, p.w + 2 * highlight_margin,
                      p.h + 2 * highlight_margin, highlight_line);
  }
  if (p.a > 0.0f) painter.fill_rectangle({p.r, p.g, p.b, p.a}, p.x, p.y, p.w, p.h);
  const gfx::rgba_t fg = rgba(theme::text[t]);
  painter.rectangle(fg, p.x, p.y, p.w, p.h, outline_line);
  if (has_enable_port) painter.fill_rectangle(fg, p.x + p.w / 2.0 - g / 2.0, p.y, g, g);
  for (std::int16_t i = 0; i < port_limit(p.n_in); ++i) {
    const ImVec2 c = port_position(i);
    painter.fill_rectangle(fg, c.x - g / 2.0, c.y - g / 2.0, g, g);
    const std::string_view name = inport_name(static_cast<std::size_t>(i));
    if (!name.empty()) painter.text(fg, c.x - g / 2.0 + 1.5 * g, c.y - g / 2.0 - 0.5 * g, name);
  }
  for (std::int16_t j = 0; j < port_limit(p.n_out); ++j) {
    const ImVec2 c = outport_position(j);
    painter.fill_rectangle(fg, c.x - g / 2.0, c.y - g / 2.0, g, g);
    const std::string_view name = outport_name(static_cast<std::size_t>(j));
    if (name.empty()) continue;
    const gfx::extent_t size = painter.measure_text(name);
    painter.text(fg, p.x + p.w - g - g / 2.0 - size.width, c.y - g / 2.0 - g / 2.0, name);
  }
  if (!label.empty()) {
    const gfx::extent_t size = painter.measure_text(label);
    painter.text(fg, (p.w - size.width) / 2.0 + p.x, (p.h - size.height) / 2.0 + p.y, label);
  }
  if (!p.name.empty()) {
    const gfx::extent_t size = painter.measure_text(p.name);
    painter.text(fg, (p.w - size.width) / 2.0 + p.x, p.y + p.h, p.name);
  }
}

void ViewBlock::export_json(nlohmann::json& model) const {
  nlohmann::json entry;
  properties->export_json(entry);
  nlohmann::json& blocks = model["blocks"];
  if (blocks.is_null()) blocks = nlohmann::json::array();
  nlohmann::json item = nlohmann::json::object();
  item[std::string(type())] = std::move(entry);
  blocks.emplace_back(std::move(item));
}

void ViewBlock::push_properties_to_undo() {
  raise_frames_2();
  auto saved = std::make_shared<const trenka::PropertiesBlock>(*properties);
  // The view is held weakly: a block deleted, or a model replaced, since the
  // push makes the action do nothing.
  undo::push([view = weak_from_this(), saved] {
    const std::shared_ptr<ViewBlock> block = view.lock();
    if (!block) return;
    trenka::PropertiesBlock& p = *block->properties;
    p.x = saved->x;
    p.y = saved->y;
    p.w = saved->w;
    p.h = saved->h;
    p.style = saved->style;
    p.r = saved->r;
    p.g = saved->g;
    p.b = saved->b;
    p.a = saved->a;
    editor().route_block_in_holder(*block);
    raise_frames_2();
  });
}

void ViewBlock::move_by(float dx, float dy) {
  push_properties_to_undo();
  properties->x += dx;
  properties->y += dy;
  editor().route_block(*this);
}

}  // namespace selkar::tb3
