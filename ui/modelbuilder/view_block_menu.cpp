// The block's right-click menu and its actions: colour, name, inputs,
// operator or property fields, the Format submenu, Copy and Delete.
#include <imgui.h>
// After imgui.h, which it needs.
#include <imgui_stdlib.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "base/services/exc.h"
#include "ui/modelbuilder/editor_context.h"
#include "ui/modelbuilder/tb3.h"
#include "ui/modelbuilder/view_block.h"
#include "ui/shell/metrics.h"
#include "ui/shell/redraw.h"
#include "ui/shell/text_size.h"
#include "ui/shell/trace.h"

namespace selkar::tb3 {
namespace {

// NoAlpha keeps the picker to r, g and b; alpha is written only by the colour handlers below, 0 by
// Reset Color and 1 by any pick.
constexpr ImGuiColorEditFlags picker_flags = ImGuiColorEditFlags_NoAlpha | ImGuiColorEditFlags_NoOptions |
                                             ImGuiColorEditFlags_NoLabel | ImGuiColorEditFlags_NoSidePreview |
                                             ImGuiColorEditFlags_DisplayRGB | ImGuiColorEditFlags_DisplayHex |
                                             ImGuiColorEditFlags_InputRGB;
// Distance from an ASCII lower-case letter to its upper-case one: 'g' (103) minus 32 gives 'G'
// (71).
constexpr char upper_case_offset = 32;

// The texts of the Name and property fields, reloaded from the block every frame.
std::string name_buffer;
// One buffer serves every property row in turn, because each row reloads it from its own entry
// just before drawing its field.
std::string field_buffer;

void framed_separator() {
  ImGui::Dummy(ImVec2(0.0f, small_spacing()));
  ImGui::Separator();
  ImGui::Dummy(ImVec2(0.0f, small_spacing()));
}

// Width of a labelled field: what is left of `width` after its label.
float field_width(float width, std::string_view label) { return width - widgets::text_size(label).x - small_spacing(); }

// The field label of a property: key and unit, the first letter upper-case.
std::string property_label(const std::string& key, const char* unit) {
  std::string label = key + (unit != nullptr ? unit : "");
  // Only an ASCII a to z first letter changes: key "gain" with a null unit gives "Gain", and an
  // empty key with a null unit stays empty.
  if (!label.empty() && label[0] >= 'a' && label[0] <= 'z') label[0] = static_cast<char>(label[0] - upper_case_offset);
  return label;
}

}  // namespace

// Returns false when the popup is not open this frame, having drawn nothing; otherwise it draws
// every menu group and returns true. The width is fixed before the popup opens, and the height 0
// lets ImGui fit it to the content.
bool ViewBlock::context_menu() {
  ImGui::SetNextWindowSize(ImVec2(metrics::model_panel_width, 0.0f));
  if (!ImGui::BeginPopupContextItem(widget_id.c_str())) return false;
  const ImGuiIO& io = ImGui::GetIO();
  if (io.MouseDelta.x != 0.0f || io.MouseDelta.y != 0.0f) raise_frames_2();
  trenka::PropertiesBlock& p = *properties;
  const float width = ImGui::GetContentRegionAvail().x;

  if (ImGui::MenuItem("Reset Color")) on_menu_color_reset();
  ImGui::SetNextItemWidth(width);
  // ColorPicker3 edits three floats starting at &p.r, so it depends on r, g and b lying next to
  // each other in that order.
  if (ImGui::ColorPicker3("##Color", &p.r, picker_flags)) on_menu_color_set();
  framed_separator();

  // Reloading from p.name every frame shows changes made elsewhere. An edit that empties the field
  // is not written back, so the old name returns on the next frame.
  name_buffer = p.name;
  ImGui::SetNextItemWidth(field_width(width, "Name"));
  if (ImGui::InputText("Name", &name_buffer) && !name_buffer.empty()) p.name = name_buffer;

  // The count is edited as an int and narrowed by clamp_inports. Link removal is only flagged here
  // and runs once the field is no longer active, so typing 12 does not drop links on the way
  // through 1.
  int inports = static_cast<int>(p.n_in);
  ImGui::SetNextItemWidth(field_width(width, "Inports"));
  if (ImGui::InputInt("Inports", &inports, 1, 1, inports_flags)) {
    p.n_in = clamp_inports(inports);
    inports_edited_ = true;
  }
  if (inports_edited_ && !ImGui::IsItemActive()) remove_lost_inputs();

  if (!operators.empty()) {
    menu_operator(width);
  } else {
    menu_properties(width);
  }
  menu_format();
  framed_separator();

  if (ImGui::MenuItem("Copy")) on_menu_copy();
  // Deletion unwinds to the canvas, so the popup is closed first.
  const bool remove = ImGui::MenuItem("Delete", "DEL");
  ImGui::EndPopup();
  if (remove) on_menu_delete();
  return true;
}

void ViewBlock::menu_operator(float width) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const float frame = ImGui::GetFrameHeight();
  // Called only with a non-empty operators list; clamping keeps a stale operator_index from
  // indexing past the list.
  const int current = std::clamp(operator_index, 0, static_cast<int>(operators.size()) - 1);
  std::optional<int> chosen;
  ImGui::SetNextItemWidth(width - 2.0f * frame - style.ItemInnerSpacing.x);
  if (ImGui::BeginCombo("##Op", std::string(operators[current]).c_str(), ImGuiComboFlags_NoArrowButton)) {
    for (int i = 0; i < static_cast<int>(operators.size()); ++i) {
      if (ImGui::Selectable(std::string(operators[i]).c_str(), i == current)) chosen = i;
      if (i == current) ImGui::SetItemDefaultFocus();
    }
    ImGui::EndCombo();
  }
  ImGui::SameLine(0.0f, style.ItemInnerSpacing.x);
  // The arrows may step out of range, e.g. left from index 0 gives -1. set_operator clamps it
  // back, so the ends do not wrap.
  if (ImGui::ArrowButton("##l", ImGuiDir_Left)) chosen = current - 1;
  ImGui::SameLine(0.0f, 0.0f);
  if (ImGui::ArrowButton("##r", ImGuiDir_Right)) chosen = current + 1;
  if (chosen) set_operator(*chosen);
}

void ViewBlock::menu_properties(float width) {
  for (auto& [key, entry] : properties->properties) {
    // Only text-valued properties get a field; a null text shows as empty. Each keystroke writes
    // the entry and refreshes the block at once.
    if (entry.value.kind != var_t::k_text) continue;
    const std::string label = property_label(key, entry.unit);
    field_buffer = entry.value.value.text != nullptr ? entry.value.value.text : "";
    ImGui::SetNextItemWidth(field_width(width, label));
    if (ImGui::InputText(label.c_str(), &field_buffer)) {
      entry.value = field_buffer;
      update_from_properties();
    }
  }
}

// Every Format action takes this block as the reference and moves or resizes the editor's selected
// blocks.
void ViewBlock::menu_format() {
  if (!ImGui::BeginMenu("Format")) return;
  if (ImGui::MenuItem("Align Horz. Center")) on_menu_format_align(align_horz_center);
  if (ImGui::MenuItem("Align Left")) on_menu_format_align(align_left);
  if (ImGui::MenuItem("Align Right")) on_menu_format_align(align_right);
  framed_separator();
  if (ImGui::MenuItem("Align Vert. Center")) on_menu_format_align(align_vert_center);
  if (ImGui::MenuItem("Align Top")) on_menu_format_align(align_top);
  if (ImGui::MenuItem("Align Bottom")) on_menu_format_align(align_bottom);
  framed_separator();
  if (ImGui::MenuItem("Distribute Horizontally")) on_menu_format_distr(distribute_horizontally);
  if (ImGui::MenuItem("Distribute Vertically")) on_menu_format_distr(distribute_vertically);
  framed_separator();
  if (ImGui::MenuItem("Match Size")) on_menu_format_match(match_size);
  if (ImGui::MenuItem("Match Height")) on_menu_format_match(match_height);
  if (ImGui::MenuItem("Match Width")) on_menu_format_match(match_width);
  ImGui::EndMenu();
}

std::uint64_t ViewBlock::clamp_inports(int value) {
  // The int is read as unsigned before clamping, so -1 becomes 4294967295 and ends at inports_max,
  // while 0 ends at inports_min when that is above it.
  const auto entered = static_cast<std::uint64_t>(static_cast<unsigned int>(value));
  return std::clamp(entered, inports_min, inports_max);
}

void ViewBlock::set_inports(int value) {
  properties->n_in = clamp_inports(value);
  remove_lost_inputs();
}

// Clears the deferred flag and removes every link into this block at port_limit(n_in) and above.
void ViewBlock::remove_lost_inputs() {
  inports_edited_ = false;
  editor().remove_inputs_from(*this, port_limit(properties->n_in));
}

// Stores the operator's name as the value of the first entry of the property table, then refreshes
// the block from its properties. Nothing happens when there are no operators.
void ViewBlock::set_operator(int index) {
  if (operators.empty()) return;
  operator_index = std::clamp(index, 0, static_cast<int>(operators.size()) - 1);
  auto& table = properties->properties;
  if (!table.empty()) table.begin()->second.value = std::string(operators[operator_index]);
  update_from_properties();
}

void ViewBlock::on_menu_copy() {
  trace_t trace("on_menu_copy");
  clipboard::save(this);
}

// Alpha 0 is written to this block and to each selected block; r, g and b are left as they were.
void ViewBlock::on_menu_color_reset() {
  trace_t trace("on_menu_color_reset");
  properties->a = 0.0f;
  for (ViewBlock* block : editor().selected_blocks()) block->properties->a = 0.0f;
}

void ViewBlock::on_menu_color_set() {
  trenka::PropertiesBlock& p = *properties;
  p.a = 1.0f;
  for (ViewBlock* block : editor().selected_blocks()) {
    trenka::PropertiesBlock& q = *block->properties;
    q.r = p.r;
    q.g = p.g;
    q.b = p.b;
    q.a = 1.0f;
  }
  raise_frames_2();
}

void ViewBlock::on_menu_format_align(format_t format) {
  trace_t trace("on_menu_format_align");
  if (format < align_horz_center || format > align_bottom) return;
  // Horizontal for 0 .. 2, vertical for 3 .. 5; each: centre, start, end.
  const bool horizontal = format < align_vert_center;
  // format % 3 picks the share of the size: centre 0.5, start 0, end 1. E.g. Align Horz. Center
  // with this block at x 100 and w 40 gives v 120, and a selected block of w 20 moves to x 110.
  const float share = std::array{0.5f, 0.0f, 1.0f}[format % 3];
  const trenka::PropertiesBlock& r = *properties;
  const float v = horizontal ? r.x + share * r.w : r.y + share * r.h;
  for (ViewBlock* block : editor().selected_blocks()) {
    trenka::PropertiesBlock& q = *block->properties;
    if (horizontal) {
      q.x = v - share * q.w;
    } else {
      q.y = v - share * q.h;
    }
    editor().route_block(*block);
  }
}

void ViewBlock::on_menu_format_match(format_t format) {
  trace_t trace("on_menu_format_match");
  const trenka::PropertiesBlock& r = *properties;
  for (ViewBlock* block : editor().selected_blocks()) {
    trenka::PropertiesBlock& q = *block->properties;
    if (format == match_size || format == match_width) q.w = r.w;
    if (format == match_size || format == match_height) q.h = r.h;
    editor().route_block(*block);
  }
}

void ViewBlock::on_menu_format_distr(format_t format) {
  trace_t trace("on_menu_format_distr");
  if (format != distribute_horizontally && format != distribute_vertically) return;
  std::vector<ViewBlock*> blocks = editor().selected_blocks();
  // With fewer than three blocks there is nothing between the outer two to spread.
  if (blocks.size() < 3) return;
  const bool horizontal = format == distribute_horizontally;
  const auto pos = [horizontal](ViewBlock* b) -> float& { return horizontal ? b->properties->x : b->properties->y; };
  const auto size = [horizontal](ViewBlock* b) { return horizontal ? b->properties->w : b->properties->h; };
  // Blocks are ordered by position, and the stable sort keeps selection order for ties. The first
  // and last blocks stay put, and equal gaps go between all of them. E.g. x 0 w 10, x 30 w 10, x
  // 100 w 20: total 40, free 80, gap 40, so the middle block moves to 50.
  std::stable_sort(blocks.begin(), blocks.end(), [&](ViewBlock* a, ViewBlock* b) { return pos(a) < pos(b); });
  float start = pos(blocks.front());
  float total = 0.0f;
  for (ViewBlock* b : blocks) total += size(b);
  const float free = pos(blocks.back()) + size(blocks.back()) - start - total;
  const float gap = free / static_cast<float>(blocks.size() - 1);
  for (std::size_t i = 0; i + 1 < blocks.size(); ++i) {
    pos(blocks[i]) = start;
    start += size(blocks[i]) + gap;
  }
}

void ViewBlock::on_menu_delete() {
  trace_t trace("on_menu_delete");
  // As the canvas pass in the header describes, this control_t is caught there and the block is
  // removed with delete_block.
  throw trenka::exc::control_t("Remove block");
}

}  // namespace selkar::tb3
