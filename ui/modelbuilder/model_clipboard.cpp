/*
 * Copies blocks to the clipboard as model JSON text and pastes that text back into the subsystem
 * shown on the canvas. Both save overloads build a document with json::append_blocks and the
 * global model's export, then put() writes it through current_clipboard(). That is the Clipboard
 * passed to set_clipboard, or ImGui's when none was. load() parses the text and renews the ids
 * against the shown subsystem's id. It keeps only links whose two ends were pasted, makes the
 * views and checks the links in a throwaway model, then places the views with fresh names at (x,
 * y). Last, it imports the links into the global model and shows just the new ones. Every failure
 * is logged and shown on the status line.
 */
#include "ui/modelbuilder/model_clipboard.h"

#include <imgui.h>

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "base/services/log.h"
#include "blocks/model_ids.h"
#include "ui/modelbuilder/model_json.h"
#include "ui/modelbuilder/tb3.h"
#include "ui/modelbuilder/view_block_subsys.h"
#include "ui/modelbuilder/view_model.h"
#include "ui/shell/status.h"
#include "ui/shell/trace.h"
#include "ui/shell/window_clipboard.h"
#include "ui/workspace/text_editor/clipboard.h"

namespace selkar::tb3::clipboard {

namespace {

constexpr int json_indent = 2;
constexpr std::string_view copied = "Copied to the clipboard.";
constexpr std::string_view not_block_data = "Clipboard does not contain valid ombrix block data.";
constexpr std::string_view parent_missing = "Error while loading data from clipboard.";

// ImGui's clipboard; nothing without an ImGui context.
class ImGuiClipboard final : public widgets::Clipboard {
 public:
  // Empty without an ImGui context, and also when ImGui hands back a null pointer.
  std::string get_text() override {
    if (ImGui::GetCurrentContext() == nullptr) return {};
    const char* text = ImGui::GetClipboardText();
    return text != nullptr ? std::string(text) : std::string();
  }
  void set_text(std::string_view text) override {
    if (ImGui::GetCurrentContext() != nullptr) ImGui::SetClipboardText(std::string(text).c_str());
  }
};

ImGuiClipboard imgui_clipboard;
// Null means ImGui's clipboard is used; set_clipboard(nullptr) returns to it.
widgets::Clipboard* installed = nullptr;

widgets::Clipboard& current_clipboard() { return installed != nullptr ? *installed : imgui_clipboard; }

void show_fail(std::string_view text) {
  trenka::log::write(trenka::log::error, text);
  Status::show_text_fail(text);
}

void put(const nlohmann::json& doc) {
  current_clipboard().set_text(doc.dump(json_indent));
  Status::show_text_done(copied);
}

// The subsystem shown on the canvas: the back of its navigation, else the root.
ViewBlockSubSys* shown_subsystem() {
  const auto& navigation = model_builder.ground.navigation;
  return navigation.empty() ? root_subsystem.get() : navigation.back().get();
}

}  // namespace

void set_clipboard(widgets::Clipboard* clipboard) { installed = clipboard; }

void save() {
  trace_t trace("clipboard::save");
  try {
    // Passing true means blocks of referenced models are copied too, unlike json::save, which
    // leaves them out.
    nlohmann::json doc = nlohmann::json::object();
    doc["blocks"] = nlohmann::json::array();
    if (root_subsystem) json::append_blocks(*root_subsystem, doc, true);
    // The canvas is pushed into the global model first, so the exported parameters and links match
    // what is drawn.
    ViewModel::update_properties_from_frontend(model_builder.times);
    global_model_or_new().export_json(doc);
    put(doc);
  } catch (const std::exception& e) {
    show_fail(e.what());
  }
}

void save(ViewBlock* view) {
  trace_t trace("clipboard::save");
  // A null view copies nothing and shows no status.
  if (view == nullptr) return;
  try {
    nlohmann::json doc = nlohmann::json::object();
    json::append_blocks(*view, doc, true);
    // For a subsystem, the links come from the whole model's export and its "model" parameters are
    // dropped. keep_links_within then keeps the links whose two ends are among the copied ids, the
    // subsystem's own id included.
    if (view->type() == "subsys") {
      ViewModel::update_properties_from_frontend(model_builder.times);
      global_model_or_new().export_json(doc);
      doc.erase("model");
      std::unordered_set<std::uint64_t> ids;
      view->for_each([&ids](ViewBlock* block) { ids.insert(block->properties->id); });
      trenka::json::keep_links_within(doc, ids);
    }
    put(doc);
  } catch (const std::exception& e) {
    show_fail(e.what());
  }
}

void load(float x, float y) {
  trace_t trace("clipboard::load");
  ViewBlockSubSys* into = shown_subsystem();
  // Nothing is pasted when no subsystem is shown or the shown one is read-only.
  if (into == nullptr || into->read_only != 0) return;
  const std::string text = current_clipboard().get_text();
  // The window has said that the clipboard's owner did not answer.
  if (text.empty() && window_clipboard::silent()) return;
  nlohmann::json doc;
  try {
    doc = json::parse(text);
  } catch (const std::exception& e) {
    show_fail(e.what());
    return;
  }
  // Valid JSON that is not an object with "blocks" is refused before any id is renewed.
  if (!doc.is_object() || !doc.contains("blocks")) {
    show_fail(not_block_data);
    return;
  }
  try {
    const std::uint64_t into_id = into->properties->id;
    // The renewed ids are the pasted blocks' ids, so links reaching blocks that were not copied
    // are dropped.
    const auto ids = trenka::json::renew_ids(doc, into_id);
    trenka::json::keep_links_within(doc, ids);
    const std::vector<std::shared_ptr<ViewBlock>> views = json::make_views(doc);
    // Read before anything is inserted: a mistyped link pastes nothing.
    trenka::PropertiesModel check;
    check.import_json(doc, false);

    // The corner is taken over the top-level pasted views only; nested views keep their
    // coordinates inside their holder. Example: tops at (100,40) and (160,80) pasted at (10,10)
    // shift by (-90,-30) and land at (10,10) and (70,50). The infinities are used only when some
    // view's parent is into_id.
    float min_x = std::numeric_limits<float>::infinity();
    float min_y = std::numeric_limits<float>::infinity();
    for (const auto& view : views) {
      if (view->properties->parent != into_id) continue;
      min_x = std::min(min_x, view->properties->x);
      min_y = std::min(min_y, view->properties->y);
    }
    // Inside a pasted subsystem the copy keeps its names and port numbers:
    // they came with the subsystem and clash with nothing there.
    ViewBlockSubSys::namer_t namer(*into);
    // keep_top_numbers stays false, so port blocks at the top are numbered anew. refresh makes
    // each placed view update from its properties once the tree is whole.
    const std::vector<ViewBlock*> placed = json::place_views(views, {.top = into,
                                                                     .top_id = into_id,
                                                                     .prepare =
                                                                         [&](ViewBlock& view) {
                                                                           view.properties->x += x - min_x;
                                                                           view.properties->y += y - min_y;
                                                                           namer.name(view);
                                                                         },
                                                                     .parent_missing = parent_missing,
                                                                     .refresh = true});
    trenka::PropertiesModel& model = global_model_or_new();
    // show_links gets only the entries from this count on, the ones past what the model held
    // before this import.
    const std::size_t known_links = model.links.size();
    model.import_json(doc, false);
    ViewModel::update_times_from_properties(model_builder.times);
    // What the paste brought, found among the pasted views: the rest of the
    // model is as it was, however large.
    std::unordered_map<std::uint64_t, ViewBlock*> pasted{{into_id, into}};
    for (ViewBlock* view : placed) pasted.emplace(view->properties->id, view);
    ViewModel::show_links(std::span(model.links).subspan(known_links), [&pasted](std::uint64_t id) {
      const auto found = pasted.find(id);
      return found != pasted.end() ? found->second : nullptr;
    });
  } catch (const std::exception& e) {
    show_fail(e.what());
  }
}

}  // namespace selkar::tb3::clipboard
