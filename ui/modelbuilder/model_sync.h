#pragma once
// The process-wide PropertiesModel (parameters and links) and the conversions
// between it and the block views that the model file and the clipboard use.
// Stands in for the model processing's view model and its global model: the
// START, END and PERIOD fields of the model tab are not here, so the
// parameters live in the global model alone and a rebuild from the views
// carries them over. Main thread only.
#include <memory>

#include "platform/blocks/properties.h"

namespace selkar::tb3::model_sync {

// The global model, made (ti 0, tf 10, ts 1, no links) when there is none.
trenka::PropertiesModel& get();
// Installs `model` (null: none) and returns the one it replaces.
std::unique_ptr<trenka::PropertiesModel> install(std::unique_ptr<trenka::PropertiesModel> model);

// A new global model: the parameters of the current one, then every link of
// every subsystem view (depth first from the root) as a shown entry named
// "{source name}_{destination name}", its path cut to whole units, marked as
// in a reference inside a referenced-model block.
void update_properties_from_frontend();
// Every entry not yet shown that has a path of two points or more and both
// ends in the tree becomes a view link of the subsystem that holds its source.
void update_links_from_properties();
// update_links_from_properties, then every view refreshes itself from its
// properties (depth first from the root).
void update_frontend_from_properties();

}  // namespace selkar::tb3::model_sync
