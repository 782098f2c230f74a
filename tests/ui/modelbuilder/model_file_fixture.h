#pragma once
// Models for the model-file and clipboard tests: a fresh root shown on the
// canvas and an empty global model per test, links with two-point paths, and
// a text form of a tree (blocks with their geometry and properties, links by
// block names) to compare models with.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/services/format.h"
#include "base/services/sys.h"
#include "blocks/var_json.h"
#include "tests/support/imgui_headless.h"
#include "tests/ui/modelbuilder/subsystem_model.h"
#include "ui/modelbuilder/model_clipboard.h"
#include "ui/modelbuilder/tb3.h"
#include "ui/modelbuilder/view_model.h"
#include "ui/shell/status.h"
#include "ui/shell/tasks.h"
#include "ui/workspace/text_editor/clipboard.h"

namespace ombrix::test {

namespace tb3 = selkar::tb3;

class ModelFileFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    trenka::sys::set_main_thread();
    selkar::Status::clear();
    tb3::global_model.reset();
    tb3::model_builder.times = {};
    tb3::setup_as_main();
    tb3::model_builder.ground.reset();
  }
  void TearDown() override {
    while (selkar::tasks::pending() > 0) selkar::tasks::drain();
    selkar::Status::clear();
    tb3::model_builder.ground.navigation.clear();
    tb3::root_subsystem.reset();
    tb3::global_model.reset();
    tb3::model_builder.times = {};
  }

  tb3::ViewBlockSubSys& root() { return *tb3::root_subsystem; }

  // A link of `in` from output `from_port` of `from` to input `to_port` of `to`.
  static void connect(tb3::ViewBlockSubSys& in, tb3::ViewBlock& from, std::int16_t from_port, tb3::ViewBlock& to,
                      std::int16_t to_port) {
    const trenka::PropertiesBlock& a = *from.properties;
    const trenka::PropertiesBlock& b = *to.properties;
    tb3::link_t link{&from, &to, from_port, to_port, {{a.x + a.w, a.y + 10.0f}, {b.x, b.y + 10.0f}}};
    in.links.insert(link);
  }

  // Every block under `top` (itself included), depth first, and every
  // subsystem's links by block names. Ids only of blocks outside references
  // (a reference gets new ids on every load); `placed` adds each block's
  // holder and reference mark.
  static std::vector<std::string> describe(tb3::ViewBlock& top, bool with_ids = true, bool placed = true) {
    std::vector<std::string> out;
    top.for_each([&](tb3::ViewBlock* view) {
      const trenka::PropertiesBlock& p = *view->properties;
      std::map<std::string, std::string> table;
      for (const auto& [key, entry] : p.properties) table[key] = trenka::json::from_var(entry.value).dump();
      std::string line = trenka::format("{:s} {:s} at {:g},{:g} {:g}x{:g} ports {:d}/{:d}", view->type(), p.name, p.x,
                                        p.y, p.w, p.h, p.n_in, p.n_out);
      if (placed) line += trenka::format(" in {:s} ref {:d}", holder_name(p.parent), p.reference);
      if (with_ids && p.reference == 0) line += trenka::format(" id {:d} parent {:d}", p.id, p.parent);
      for (const auto& [key, value] : table) line += " " + key + "=" + value;
      out.push_back(std::move(line));
      if (auto* subsystem = dynamic_cast<tb3::ViewBlockSubSys*>(view)) {
        for (const tb3::link_t& l : subsystem->links.links) {
          out.push_back(link_line(l) + (placed ? " in " + p.name : std::string()));
        }
      }
    });
    return out;
  }

  // The children of `s` and their links, without ids, holders or marks.
  static std::vector<std::string> contents(tb3::ViewBlockSubSys& s) {
    std::vector<std::string> out;
    for (const auto& child : s.children) {
      for (std::string& line : describe(*child, false, false)) out.push_back(std::move(line));
    }
    for (const tb3::link_t& l : s.links.links) out.push_back(link_line(l));
    return out;
  }

  static std::string link_line(const tb3::link_t& l) {
    std::string line = trenka::format("link {:s}:{:d} -> {:s}:{:d}", l.source->properties->name, l.source_port,
                                      l.destination->properties->name, l.destination_port);
    for (const tb3::point_t& q : l.path) line += trenka::format(" ({:g},{:g})", q.x, q.y);
    return line;
  }

  static std::string holder_name(std::uint64_t parent) {
    const tb3::ViewBlock* holder = tb3::find_block_by_id(parent);
    return holder != nullptr ? holder->properties->name : "?";
  }

  // The text of the last failure (tasks of other threads run first).
  static std::string failure() {
    selkar::tasks::drain();
    return selkar::Status::kind() == selkar::Status::kind_t::fail ? selkar::Status::text() : std::string();
  }

  LogCapture log;
};

// A clipboard of its own, holding the text set last.
class FakeClipboard final : public selkar::widgets::Clipboard {
 public:
  std::string get_text() override { return text; }
  void set_text(std::string_view t) override { text = t; }
  std::string text;
};

// The model-file fixture with the block clipboard on `fake`.
class ClipboardFixture : public ModelFileFixture {
 protected:
  void SetUp() override {
    ModelFileFixture::SetUp();
    tb3::clipboard::set_clipboard(&fake);
  }
  void TearDown() override {
    tb3::clipboard::set_clipboard(nullptr);
    ModelFileFixture::TearDown();
  }

  FakeClipboard fake;
};

}  // namespace ombrix::test
