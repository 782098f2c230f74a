#pragma once
// A directed graph over node indices: its cycles (strongly connected
// components) and a topological order.
#include <cstddef>
#include <vector>

namespace trenka::graph {

class DependencyGraph {
 public:
  explicit DependencyGraph(std::size_t nodes) : edges_(nodes) {}

  // `to` reads `from` within the same step.
  void add_edge(std::size_t from, std::size_t to) { edges_[from].push_back(to); }

  // Nodes that lie on a cycle: members of a component of more than one node,
  // or a node with an edge to itself; ascending.
  std::vector<std::size_t> cycle_members() const;
  // Every node after the nodes it reads; ties in ascending index order. Only
  // meaningful when there is no cycle.
  std::vector<std::size_t> order() const;

 private:
  std::vector<std::vector<std::size_t>> edges_;
};

}  // namespace trenka::graph
