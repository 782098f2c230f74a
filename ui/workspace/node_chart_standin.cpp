// Stands in for the node actions' chart entry until the row menus are in
// place: the selected series on a new chart of the kind, through the page
// that holds it.
#include <memory>

#include "ui/charts/page.h"
#include "ui/workspace/tree.h"
#include "ui/workspace/tree_node.h"
#include "ui/workspace/workspace_standin.h"

namespace selkar::tb4 {

void Node::on_menu_chart(int kind) {
  const std::shared_ptr<ch::Chart> chart = workspace.find_or_create_chart(0, kind);
  if (chart && current_page != nullptr) {
    for (std::string_view name : workspace.tree.selected_names()) current_page->on_plot(chart, name);
  }
  deselect_countdown = 2;
}

}  // namespace selkar::tb4
