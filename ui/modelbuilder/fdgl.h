#pragma once
// Force-directed auto layout of a subsystem's direct children: one spring per
// linked pair of blocks pulls their ports together (not closer than 110 units
// in x), each block moving in inverse proportion to its area. No repulsion,
// no undo. Main thread only.
#include <cmath>
#include <vector>

namespace selkar::tb3 {
class ViewBlock;
class ViewBlockSubSys;
} // namespace selkar::tb3

namespace selkar::tb3::fdgl {

inline constexpr double dead_zone = 110.0;
inline constexpr double far_distance = 200.0;
inline constexpr int max_count = 5000;

struct spring_t {
  ViewBlock *source = nullptr;      // not owned
  ViewBlock *destination = nullptr; // not owned
  double source_dx = 0.0,
         source_dy = 0.0; // source port from the source block's position
  double destination_dx = 0.0,
         destination_dy = 0.0; // likewise; 35 higher for the enable port
  double gain_far = 0.85;
  double gain_near = 0.05;
  // The moves of the current iteration.
  double move_source_x = 0.0, move_destination_x = 0.0, move_source_y = 0.0,
         move_destination_y = 0.0;
};

// The springs between the direct children of `subsystem`, one per linked pair.
std::vector<spring_t> springs(ViewBlockSubSys &subsystem);

// One iteration over `springs`: computes every move from the current
// positions, then applies them in order. Returns the total force.
double step(std::vector<spring_t> &springs);

// Lays out the direct children, rounds their positions and re-routes their
// links. Returns the number of iterations run.
int run(ViewBlockSubSys &subsystem);

} // namespace selkar::tb3::fdgl
