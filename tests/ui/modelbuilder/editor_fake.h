/*
 * Test doubles for the block views. TestBlock is a ViewBlock whose kind and port names the test
 * sets, and it counts property updates and double clicks. EditorFake is an EditorContext that owns
 * the children and records into public vectors every call the views make. A test builds the scene
 * with add and link, the views then query children, selection, the pending link and the anchor,
 * and the test checks the recorded routing, insertion and removal calls. The destructor sets the
 * editor to null whichever context is installed, so two fakes must not overlap.
 */
#pragma once
// A subsystem for block-view tests: its children, its links and the calls the
// views make, installed as the editor context for the fake's lifetime.
#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/modelbuilder/editor_context.h"
#include "ui/modelbuilder/view_block.h"

namespace ombrix::test {

// A block of a plain kind with settable port names.
class TestBlock : public selkar::tb3::ViewBlock {
 public:
  TestBlock(std::uint64_t n_in, std::uint64_t n_out, std::string kind = "add")
      : ViewBlock(n_in, n_out), kind_(std::move(kind)) {}

  std::string_view type() const override { return kind_; }
  // An index past the names the test set, which is every index when none were set, gives an empty
  // name rather than failing.
  std::string_view inport_name(std::size_t i) override {
    return i < in_names.size() ? std::string_view(in_names[i]) : std::string_view();
  }
  std::string_view outport_name(std::size_t i) override {
    return i < out_names.size() ? std::string_view(out_names[i]) : std::string_view();
  }
  // Counted so tests can check how often a view asked the block to reread its properties or
  // reacted to a double click.
  void update_from_properties() override { ++updates; }
  void on_double_click() override { ++double_clicks; }

  std::vector<std::string> in_names;
  std::vector<std::string> out_names;
  int updates = 0;
  int double_clicks = 0;

 private:
  std::string kind_;
};

class EditorFake : public selkar::tb3::EditorContext {
 public:
  // Installs itself as the editor the block views reach, for as long as the fake lives.
  EditorFake() { selkar::tb3::set_editor(this); }
  ~EditorFake() override { selkar::tb3::set_editor(nullptr); }

  // A new child at (x, y).
  std::shared_ptr<TestBlock> add(std::uint64_t n_in, std::uint64_t n_out, float x, float y, std::string kind = "add") {
    // The name joins the kind with the child count taken before the push: the first "add" child is
    // add0, the second add1.
    auto block = std::make_shared<TestBlock>(n_in, n_out, std::move(kind));
    block->properties->x = x;
    block->properties->y = y;
    block->properties->name = std::string(block->type()) + std::to_string(children.size());
    children.push_back(block);
    return block;
  }

  // The link [source port -> destination port], as the test writes it.
  void link(selkar::tb3::ViewBlock* from, std::int16_t from_port, selkar::tb3::ViewBlock* to, std::int16_t to_port) {
    links.push_back({from, to, from_port, to_port, {}});
  }

  void for_each_child(const std::function<void(selkar::tb3::ViewBlock*)>& f) override {
    for (auto& child : children) f(child.get());
  }
  std::vector<selkar::tb3::ViewBlock*> selected_blocks() override {
    std::vector<selkar::tb3::ViewBlock*> out;
    for (auto& child : children)
      if (child->selected) out.push_back(child.get());
    return out;
  }
  selkar::tb3::link_t& pending_link() override { return pending; }
  selkar::tb3::point_t& anchor() override { return anchor_point; }
  // push_back copies the link, path included, and only then is the caller's path cleared, so the
  // stored link keeps its route while the caller's object starts empty again.
  void insert_link(selkar::tb3::link_t& link) override {
    links.push_back(link);
    link.path.clear();
  }
  // Logs the request and answers with the straight two-point path from start to end, so routed
  // links are predictable in tests.
  std::vector<selkar::tb3::point_t> route_link(int x0, int y0, int x1, int y1) override {
    routes.push_back({x0, y0, x1, y1});
    return {{static_cast<float>(x0), static_cast<float>(y0)}, {static_cast<float>(x1), static_cast<float>(y1)}};
  }
  void route_block(selkar::tb3::ViewBlock& block) override { routed.push_back(&block); }
  void route_block_in_holder(selkar::tb3::ViewBlock& block) override { routed_in_holder.push_back(&block); }
  // Drops only links entering this block at first_port or above: with first_port 1, links into
  // ports 1 and 2 go and port 0's stays; links leaving the block are kept.
  void remove_inputs_from(selkar::tb3::ViewBlock& block, std::int16_t first_port) override {
    std::erase_if(links, [&](const selkar::tb3::link_t& l) {
      return l.destination == &block && l.destination_port >= first_port;
    });
  }

  std::vector<std::shared_ptr<TestBlock>> children;
  std::vector<selkar::tb3::link_t> links;
  selkar::tb3::link_t pending;
  selkar::tb3::point_t anchor_point;
  std::vector<std::array<int, 4>> routes;
  std::vector<selkar::tb3::ViewBlock*> routed;
  std::vector<selkar::tb3::ViewBlock*> routed_in_holder;
};

}  // namespace ombrix::test
