/*
 * Keeps the global PropertiesModel and moves links between it and the subsystems' drawn link
 * lists. get() makes the model on first use, and install swaps in another and returns the old one.
 * update_properties_from_frontend rebuilds the model from its own parameters plus every drawn link
 * in the tree. update_links_from_properties goes the other way, adding each stored link not yet
 * shown to the subsystem holding its source. update_frontend_from_properties does that, then
 * refreshes every view.
 */
#include "ui/modelbuilder/model_sync.h"

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ui/modelbuilder/view_block_subsys.h"

namespace selkar::tb3::model_sync {

namespace {

std::unique_ptr<trenka::PropertiesModel> model;

// A link counts as inside a referenced model when its subsystem is a refsys block or is itself
// marked as referenced.
bool in_reference(const ViewBlockSubSys& subsystem) {
  return subsystem.type() == "refsys" || subsystem.properties->reference != 0;
}

}  // namespace

trenka::PropertiesModel& get() {
  if (!model) model = std::make_unique<trenka::PropertiesModel>();
  return *model;
}

std::unique_ptr<trenka::PropertiesModel> install(std::unique_ptr<trenka::PropertiesModel> next) {
  std::swap(model, next);
  return next;
}

void update_properties_from_frontend() {
  auto next = std::make_unique<trenka::PropertiesModel>();
  nlohmann::json parameters;
  get().export_json(parameters);
  // With "links" erased, the new model starts with the old parameters and no links, and gets links
  // only from the canvas.
  parameters.erase("links");
  next->import_json(parameters, false);
  if (root_subsystem) {
    root_subsystem->for_each([&next](ViewBlock* view) {
      auto* subsystem = dynamic_cast<ViewBlockSubSys*>(view);
      if (subsystem == nullptr) return;
      for (const link_t& link : subsystem->links.links) {
        if (link.source == nullptr || link.destination == nullptr) continue;
        std::vector<trenka::point_t> points;
        points.reserve(link.path.size());
        for (const point_t& p : link.path) {
          // Coordinates are truncated toward zero, e.g. 12.7 becomes 12 and -3.5 becomes -3.
          points.push_back({static_cast<std::int32_t>(p.x), static_cast<std::int32_t>(p.y)});
        }
        // The link's name joins the two block names with "_", e.g. "Gain" and "Scope" give
        // "Gain_Scope".
        next->insert_link(link.source->properties->id, link.destination->properties->id, link.source_port,
                          link.destination_port,
                          link.source->properties->name + "_" + link.destination->properties->name, std::move(points),
                          in_reference(*subsystem));
      }
    });
  }
  // A reference returned by get() before this call refers to the model replaced here.
  model = std::move(next);
}

void update_links_from_properties() {
  for (trenka::link_t& entry : get().links) {
    // Entries already shown or with fewer than two points are skipped; each one shown is marked so
    // a later call does not add it twice.
    if (entry.shown || entry.points.size() < 2) continue;
    ViewBlock* source = find_block_by_id(entry.from_id);
    ViewBlock* destination = find_block_by_id(entry.to_id);
    if (source == nullptr || destination == nullptr) continue;
    // The link goes into the subsystem holding its source block.
    auto* holder = dynamic_cast<ViewBlockSubSys*>(find_block_by_id(source->properties->parent));
    if (holder == nullptr) continue;
    link_t link{source, destination, entry.from_port, entry.to_port, {}};
    link.path.reserve(entry.points.size());
    for (const trenka::point_t& p : entry.points) {
      link.path.push_back({static_cast<float>(p.x), static_cast<float>(p.y)});
    }
    holder->links.insert(link);
    entry.shown = true;
  }
}

void update_frontend_from_properties() {
  update_links_from_properties();
  if (root_subsystem) root_subsystem->for_each([](ViewBlock* view) { view->update_from_properties(); });
}

}  // namespace selkar::tb3::model_sync
