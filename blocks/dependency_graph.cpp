/*
 * Finds the nodes that lie on cycles with an iterative Tarjan pass, and builds a topological order
 * with Kahn's algorithm. Both read only `edges_`, the adjacency list filled by `add_edge`. In
 * `order()`, nodes on a cycle, or reachable from one, never reach zero incoming edges, so they are
 * left out.
 */
#include "blocks/dependency_graph.h"

#include <algorithm>
#include <limits>
#include <queue>

namespace trenka::graph {

namespace {

// Discovery indices run from 0 to n-1, so the largest size_t can mark a node not yet visited.
constexpr std::size_t k_unvisited = std::numeric_limits<std::size_t>::max();

}  // namespace

std::vector<std::size_t> DependencyGraph::cycle_members() const {
  // Tarjan's algorithm without recursion, so a long chain cannot exhaust the
  // stack.
  const std::size_t n = edges_.size();
  std::vector<std::size_t> index(n, k_unvisited);
  std::vector<std::size_t> low(n, 0);
  std::vector<bool> on_stack(n, false);
  std::vector<std::size_t> stack;
  std::vector<std::size_t> members;
  std::size_t next_index = 0;
  struct frame_t {
    std::size_t node;
    std::size_t edge;
  };
  // Stands in for the recursion stack: each frame holds a node and the position of its next edge
  // to explore.
  std::vector<frame_t> calls;
  for (std::size_t start = 0; start < n; ++start) {
    if (index[start] != k_unvisited) continue;
    calls.push_back({start, 0});
    index[start] = low[start] = next_index++;
    stack.push_back(start);
    on_stack[start] = true;
    while (!calls.empty()) {
      frame_t& frame = calls.back();
      const std::size_t v = frame.node;
      if (frame.edge < edges_[v].size()) {
        const std::size_t w = edges_[v][frame.edge++];
        if (index[w] == k_unvisited) {
          index[w] = low[w] = next_index++;
          stack.push_back(w);
          on_stack[w] = true;
          calls.push_back({w, 0});
        } else if (on_stack[w]) {
          // The target is still on the stack, so it is in the current component and can lower v's
          // low-link.
          low[v] = std::min(low[v], index[w]);
        }
        continue;
      }
      if (low[v] == index[v]) {
        std::vector<std::size_t> component;
        std::size_t w = 0;
        do {
          w = stack.back();
          stack.pop_back();
          on_stack[w] = false;
          component.push_back(w);
        } while (w != v);
        // A one-node component counts only with a self-loop: with edges 0→1, 1→0 and 2→2, and node
        // 3 alone, the result is {0,1,2}.
        const bool self_loop = std::find(edges_[v].begin(), edges_[v].end(), v) != edges_[v].end();
        if (component.size() > 1 || self_loop) {
          members.insert(members.end(), component.begin(), component.end());
        }
      }
      calls.pop_back();
      if (!calls.empty()) {
        const std::size_t parent = calls.back().node;
        // Passes the child's low-link up to its parent, as a recursive return would.
        low[parent] = std::min(low[parent], low[v]);
      }
    }
  }
  std::sort(members.begin(), members.end());
  return members;
}

std::vector<std::size_t> DependencyGraph::order() const {
  const std::size_t n = edges_.size();
  std::vector<std::size_t> incoming(n, 0);
  for (const auto& targets : edges_) {
    for (const std::size_t to : targets) ++incoming[to];
  }
  // A min-heap, so among ready nodes the smallest index comes first: if 2 and 0 are ready, 0 comes
  // out first.
  std::priority_queue<std::size_t, std::vector<std::size_t>, std::greater<>> ready;
  for (std::size_t i = 0; i < n; ++i) {
    if (incoming[i] == 0) ready.push(i);
  }
  std::vector<std::size_t> out;
  out.reserve(n);
  while (!ready.empty()) {
    const std::size_t v = ready.top();
    ready.pop();
    out.push_back(v);
    for (const std::size_t to : edges_[v]) {
      if (--incoming[to] == 0) ready.push(to);
    }
  }
  // Has fewer than n entries whenever a cycle exists.
  return out;
}

}  // namespace trenka::graph
