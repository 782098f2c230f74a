// The C and Python code generators. Both write the simulator's computation
// node by node in its order, with the same operations in the same order, so
// that generated code and simulation agree step by step. Only evaluated
// numbers reach the code; block names appear in comments (printable ASCII)
// and, in Python, in string literals.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "base/python/script_text.h"
#include "base/services/str.h"
#include "blocks/coder.h"
#include "blocks/result_text.h"
#include "blocks/square_wave.h"

namespace trenka::coder {

namespace {

using exec::node_t;
using exec::op_t;

// A format chosen at run time (the C or the Python form).
template <typename... Args>
std::string fmtr(const char* form, const Args&... args) {
  // fmt::runtime lets a form picked by the C/Python ternary serve as the format string; it is not
  // checked at compile time, so fields that do not match the arguments throw only when formatted.
  return fmt::format(fmt::runtime(form), args...);
}

// A comment text for C: no "/*", "*/" or "??" (a trigraph) can form.
std::string c_comment(std::string_view text) {
  std::string out;
  for (const char c : comment_text(text)) {
    if (!out.empty()) {
      const char last = out.back();
      if ((last == '*' && c == '/') || (last == '/' && c == '*') || (last == '?' && c == '?')) {
        out += ' ';
      }
    }
    out += c;
  }
  return out;
}

// The statements of one step, for one language.
class Emitter {
 public:
  // Keeps a reference to the model, which must outlive the Emitter; py_ picks the Python form of
  // every piece, otherwise C.
  Emitter(const model_t& m, bool py) : m_(m), py_(py) {}

  // Finite values become 17 significant digits in C, enough to give back the same double, or
  // python_number in Python; NaN and infinities become named constants. A whole number such as 3
  // prints as "3" and gains ".0".
  std::string number(double v) const {
    std::string text;
    if (std::isnan(v)) {
      text = py_ ? "K_NAN" : "NAN";
    } else if (std::isinf(v)) {
      text = py_ ? (v > 0 ? "K_INF" : "-K_INF") : (v > 0 ? "INFINITY" : "-INFINITY");
    } else {
      text = py_ ? python::python_number(v) : fmt::format("{:.17g}", v);
      // A float literal in both languages, never an int.
      if (text.find_first_of(".e") == std::string::npos) text += ".0";
    }
    // A negative number comes back in parentheses, e.g. -2.5 as "(-2.5)", so it stays one operand
    // wherever it is placed.
    return text.front() == '-' ? "(" + text + ")" : text;
  }
  // Each node's current output lives in y at the node's own index: in C through the state pointer
  // s, in Python through the local list bound in step.
  std::string y(std::size_t i) const { return fmtr(py_ ? "y[{}]" : "s->y[{}]", i); }
  std::string field(const char* name, std::size_t i) const {
    return fmtr(py_ ? "{}[{}]" : "s->{}[{}]", name, i);
  }
  std::string in(const node_t& n, std::size_t k) const {
    // An unconnected input reads as the literal 0.0.
    return has_input(n, k) ? y(static_cast<std::size_t>(n.inputs[k])) : "0.0";
  }
  std::string cond(const std::string& c, const std::string& a, const std::string& b) const {
    // Python's conditional expression puts the value before the test, so the same three parts are
    // ordered per language.
    return py_ ? fmt::format("({} if {} else {})", a, c, b)
               : fmt::format("({} ? {} : {})", c, a, b);
  }
  const char* land() const { return py_ ? " and " : " && "; }
  const char* lor() const { return py_ ? " or " : " || "; }
  std::string call(const char* c_name, const char* py_name, const std::string& args) const {
    return fmt::format("{}({})", py_ ? py_name : c_name, args);
  }

  // The statements of the whole step body, indented by `pad`.
  std::string step(const std::string& pad) {
    out_.clear();
    pad_ = pad;
    const auto& nodes = m_.plan.nodes;
    // Pass one computes every node in plan order; a memory node only reads its stored value a
    // here.
    for (std::size_t i = 0; i < nodes.size(); ++i) node(i);
    // Pass two stores each memory node's input into a only after all nodes ran, so every reader in
    // this step saw the previous step's value; the store happens only where the node's gate r{i}
    // held.
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      if (nodes[i].op == op_t::memory) {
        line(fmtr(py_ ? "if r{0}: {1}" : "if (r{0}) {1};", i,
                  assign(field("a", i), in(nodes[i], 0))));
      }
    }
    // Output j takes the value feeding the output block's first input, not that block's own y.
    for (std::size_t j = 0; j < m_.outputs.size(); ++j) {
      const node_t& n = nodes[m_.outputs[j]];
      line(fmtr(py_ ? "out[{}] = {}" : "out[{}] = {};", j, in(n, 0)));
    }
    return out_;
  }

 private:
  static std::string assign(const std::string& a, const std::string& b) { return a + " = " + b; }
  // extra_ adds one level of indentation inside a node's gate block; a node opens at most one
  // block, so one level suffices.
  void line(const std::string& text) { out_ += pad_ + extra_ + text + "\n"; }
  void set(const std::string& target, const std::string& value) {
    line(assign(target, value) + (py_ ? "" : ";"));
  }
  // Joins inputs from index `from` onward with `sep`, e.g. inputs 1 and 4 with " + " give "y[1] +
  // y[4]".
  std::string list(const node_t& n, std::size_t from, const char* sep) const {
    std::string text;
    for (std::size_t k = from; k < n.inputs.size(); ++k) {
      if (k > from) text += sep;
      text += in(n, k);
    }
    return text;
  }
  std::string input_index(std::size_t i) const {
    // A node's position in m_.inputs is its slot in the caller's input array; a node not listed
    // there reads 0.0.
    for (std::size_t k = 0; k < m_.inputs.size(); ++k) {
      if (m_.inputs[k] == i) return fmtr(py_ ? "inputs[{}]" : "in[{}]", k);
    }
    return "0.0";
  }
  std::string table(std::size_t i, const char* part) const {
    // These names match the constants that tables() writes, e.g. t5_bp1 in C and _T5_bp1 in Python
    // for node 5.
    return fmtr(py_ ? "_T{}_{}" : "t{}_{}", i, part);
  }

  void node(std::size_t i) {
    const node_t& n = m_.plan.nodes[i];
    line(fmtr(py_ ? "# [{}] {} '{}'" : "/* [{}] {} '{}' */", i, n.type,
              py_ ? comment_text(n.name) : c_comment(n.name)));
    std::string gate = py_ ? "True" : "1";
    // The gate is the AND of every gating node's output being nonzero, e.g. gates 3 and 7 give
    // "y[3] != 0.0 and y[7] != 0.0"; with no gates it stays true.
    for (std::size_t k = 0; k < n.gates.size(); ++k) {
      const std::string test = y(static_cast<std::size_t>(n.gates[k])) + " != 0.0";
      gate = k == 0 ? test : gate + land() + test;
    }
    if (n.op == op_t::memory) {
      // A memory node keeps its gate in r{i}, written outside any block so pass two of step can
      // still read it; its own body then runs under r{i}.
      line(fmtr(py_ ? "r{} = {}" : "int r{} = {};", i, gate));
      gate = fmt::format("r{}", i);
    }
    const bool gated = !n.gates.empty() || n.op == op_t::memory;
    // A gated-off node writes nothing, so its y keeps the value from the last step it ran, since y
    // is part of the saved state.
    if (gated) {
      line(py_ ? "if " + gate + ":" : "if (" + gate + ") {");
      extra_ = "    ";
    }
    compute(i, n);
    if (gated) {
      extra_.clear();
      // An enable that does not run reads 0: the blocks it gates wait for it alone.
      if (n.type == "enable" && !n.gates.empty()) {
        line(py_ ? "else:" : "} else {");
        extra_ = "    ";
        set(y(i), "0.0");
        extra_.clear();
      }
      // Python closes the block by dedenting; C needs the brace.
      if (!py_) line("}");
    }
  }

  // The per-node state slots: a and b carry values between steps, pv holds the previous input, and
  // st is 0.0 until the node has run once and 1.0 after, marking its first step. Every case emits
  // the statements that set y[i].
  void compute(std::size_t i, const node_t& n) {
    const std::string Y = y(i);
    const std::string x = in(n, 0);
    const auto p = [&](std::size_t k) { return number(n.p[k]); };
    const std::string a = field("a", i);
    const std::string b = field("b", i);
    const std::string pv = field("pv", i);
    const std::string st = field("st", i);
    const char* truth = "1.0";
    switch (n.op) {
      case op_t::constant:
        return set(Y, p(0));
      case op_t::time:
        return set(Y, "t");
      case op_t::sinewave:
        // One cycle every 1/p(0) time units; p(1) is a phase in degrees, turned into radians here.
        return set(Y, checked("sin", fmt::format("2.0 * K_PI * {} * t + {} * K_PI / 180.0", p(0), p(1))));
      case op_t::squarewave:
        return set(Y, square(n));
      case op_t::step:
        // Outputs p(0) before time p(2) and p(1) from then on.
        return set(Y, cond("t < " + p(2), p(0), p(1)));
      case op_t::random: {
        // C indexes its generator states by rank among the random nodes, Python its generator
        // objects by node index.
        const std::string draw =
            py_ ? fmt::format("self.rng[{}].next()", i) : fmt::format("mt_next(s->mt[{}])", rng(i));
        // The shift keeps the draw's top 53 bits, which a double holds exactly; K_UNIT scales
        // them, and the result is placed linearly between p(0) and p(1).
        return set(Y, fmt::format("{} + {} * ({} - {})", p(0),
                                  py_ ? fmt::format("float({} >> 11) * K_UNIT", draw)
                                      : fmt::format("(double)({} >> 11) * K_UNIT", draw),
                                  p(1), p(0)));
      }
      case op_t::series:
        return set(Y, input_index(i));
      case op_t::pass:
        // Only a top-level inport reads the caller's input; an inport inside a subsystem passes
        // its input through.
        if (n.type == "inport" && n.parent == 0) return set(Y, input_index(i));
        return set(Y, x);
      case op_t::abs:
        return set(Y, call("fabs", "math.fabs", x));
      case op_t::sin:
        return set(Y, checked("sin", x));
      case op_t::cos:
        return set(Y, checked("cos", x));
      case op_t::tan:
        return set(Y, checked("tan", x));
      case op_t::asin:
        return set(Y, checked("asin", x));
      case op_t::acos:
        return set(Y, checked("acos", x));
      case op_t::atan:
        return set(Y, call("atan", "math.atan", x));
      case op_t::sqrt:
        return set(Y, call("sqrt", "_sqrt", x));
      case op_t::log:
        return set(Y, call("log", "_log", x));
      case op_t::pow:
        return set(Y, call("pow", "_pow", x + ", " + in(n, 1)));
      case op_t::mod:
        return set(Y, call("fmod", "_fmod", x + ", " + in(n, 1)));
      case op_t::divide:
        // C divides plainly, giving infinity or NaN on a zero divisor; Python goes through _div
        // from the helpers, since Python raises there.
        return set(Y, py_ ? "_div(" + x + ", " + in(n, 1) + ")" : x + " / " + in(n, 1));
      case op_t::add:
        // Sums left to right from 0.0, so no inputs give 0.0 and inputs 1 and 4 give "0.0 + y[1] +
        // y[4]".
        return set(Y, n.inputs.empty() ? "0.0" : "0.0 + " + list(n, 0, " + "));
      case op_t::subtract:
        // The first input minus the sum of the rest, e.g. "y[1] - (0.0 + y[2] + y[3])"; with fewer
        // than two inputs, x - 0.0.
        return set(Y,
                   n.inputs.size() < 2 ? x + " - 0.0" : x + " - (0.0 + " + list(n, 1, " + ") + ")");
      case op_t::multiply:
        // The product starts from 1.0, so no inputs give 1.0.
        return set(Y, n.inputs.empty() ? "1.0" : "1.0 * " + list(n, 0, " * "));
      case op_t::max:
      case op_t::min: {
        // A running extreme over all steps: the first step (st 0.0) takes x itself, and later ones
        // fold x into a; inputs 3, 1, 5 into a max give 3, 3, 5.
        const char* f = n.op == op_t::max ? (py_ ? "_fmax" : "fmax") : (py_ ? "_fmin" : "fmin");
        set(a, cond(st + " != 0.0", fmt::format("{}({}, {})", f, a, x), x));
        set(st, truth);
        return set(Y, a);
      }
      case op_t::poly1st:
        return set(Y, fmt::format("{} * {} + {}", p(0), x, p(1)));
      case op_t::lerp:
        return set(Y, fmt::format("lerp({}, {}, {})", p(0), p(1), x));
      case op_t::logical_not:
        return set(Y, cond(x + " == 0.0", "1.0", "0.0"));
      case op_t::logical: {
        std::string all;
        std::string any;
        for (std::size_t k = 0; k < n.inputs.size(); ++k) {
          all += (k ? land() : "") + in(n, k) + " != 0.0";
          any += (k ? lor() : "") + in(n, k) + " != 0.0";
        }
        // With no inputs, AND is true and OR false, so and gives 1.0, or 0.0, nand 0.0 and nor
        // 1.0.
        if (all.empty()) {
          all = py_ ? "True" : "1";
          any = py_ ? "False" : "0";
        }
        switch (static_cast<exec::logic_t>(n.code)) {
          case exec::logic_t::and_:
            return set(Y, cond("(" + all + ")", "1.0", "0.0"));
          case exec::logic_t::or_:
            return set(Y, cond("(" + any + ")", "1.0", "0.0"));
          case exec::logic_t::nand:
            return set(Y, cond("(" + all + ")", "0.0", "1.0"));
          case exec::logic_t::nor:
            return set(Y, cond("(" + any + ")", "0.0", "1.0"));
        }
        // A code outside the four kinds gives 0.0.
        return set(Y, "0.0");
      }
      case op_t::relational: {
        static const char* ops[] = {"==", ">=", ">", "<=", "<", "!="};
        // The code modulo 6 picks the comparison of input 0 with input 1, e.g. code 7 picks ">=";
        // the result is 1.0 or 0.0.
        return set(Y, cond(fmt::format("{} {} {}", x, ops[n.code % 6], in(n, 1)), "1.0", "0.0"));
      }
      case op_t::if_else:
        return set(Y, cond(x + " != 0.0", in(n, 1), in(n, 2)));
      case op_t::select: {
        // Input 0 is the index, input 1 the default, and inputs 2 onward the cases; with no cases
        // the default is the output.
        const std::size_t cases = n.inputs.size() >= 2 ? n.inputs.size() - 2 : 0;
        if (cases == 0) return set(Y, in(n, 1));
        if (py_) {
          std::string choices;
          // Each choice ends with a comma, so even a single case forms a tuple.
          for (std::size_t k = 0; k < cases; ++k) choices += in(n, k + 2) + ", ";
          // int() truncates toward zero, and the range test admits only -1 < x < cases: with 3
          // cases, 2.7 picks the third and -0.5 the first, while 3.0 or NaN falls to the default.
          return set(Y, fmt::format("(({})[int({})] if {} > -1.0 and {} < {} else {})", choices, x,
                                    x, x, number(static_cast<double>(cases)), in(n, 1)));
        }
        const std::string k = fmt::format("k{}", i);
        // C truncates once into k{i}, then nests the conditionals from the last case back, so the
        // outermost test is k == 0; NaN matches no case and yields the default.
        line(fmt::format("double {} = trunc({});", k, x));
        std::string chosen = in(n, 1);
        for (std::size_t c = cases; c-- > 0;) {
          chosen = cond(fmt::format("{} == {}", k, number(static_cast<double>(c))), in(n, c + 2),
                        chosen);
        }
        return set(Y, chosen);
      }
      case op_t::clamp:
        // Input 1 is the lower and input 2 the upper bound, with the upper tested first: x 5 with
        // bounds 0 and 3 gives 3.
        return set(Y,
                   cond(x + " > " + in(n, 2), in(n, 2), cond(x + " < " + in(n, 1), in(n, 1), x)));
      case op_t::cast: {
        static const char* names[] = {"bool", "i8",  "i16", "i32", "i64", "u8",
                                      "u16",  "u32", "u64", "f32", "f64"};
        static const int bits[] = {0, 8, 16, 32, 64, 8, 16, 32, 64, 0, 0};
        // The code modulo 11 picks the kind; e.g. code 9 gives cast_f32(x) in both languages.
        const std::size_t c = n.code % 11;
        // Python: the integer kinds through one signed and one unsigned helper.
        if (py_ && bits[c] != 0) {
          // Kinds 1 to 4 are signed and 5 to 8 unsigned, so code 3 becomes _signed(x, 32) in
          // Python.
          return set(Y, fmt::format("{}({}, {})", c <= 4 ? "_signed" : "_unsigned", x, bits[c]));
        }
        return set(Y, fmt::format("cast_{}({})", names[c], x));
      }
      case op_t::unpack:
        return set(Y, fmt::format("unpack({}, {}, {}, {}, {})", x, p(0), p(1), p(2), p(3)));
      case op_t::memory:
        // The value stored by the last commit in step; init leaves it 0.0.
        return set(Y, a);
      // The first step outputs x itself, and later steps output x minus the previous input that pv
      // keeps.
      case op_t::delta:
        set(Y, cond(st + " != 0.0", x + " - " + pv, x));
        set(pv, x);
        return set(st, truth);
      // Input 1 is the start value and input 2 a reset. The first step loads the start value and
      // then adds x, and a reset step outputs the start value; start 10 with x 2 gives 12, 14, 16.
      case op_t::acc:
        line(py_ ? fmt::format("if {} == 0.0: {} = {}", st, a, in(n, 1))
                 : fmt::format("if ({} == 0.0) {} = {};", st, a, in(n, 1)));
        set(st, truth);
        set(a, cond(in(n, 2) + " != 0.0", in(n, 1), a + " + " + x));
        return set(Y, a);
      case op_t::debounce: {
        // rise, fall: as the simulator's streaming form of the module kernel.
        const std::string on = cond(fmt::format("t - {} >= {}", a, p(0)), "1.0", "0.0");
        const std::string fell = cond(fmt::format("{} > 0.0", p(1)), "1.0", "0.0");
        const std::string off = cond(fmt::format("{} > t - {}", p(1), b), "1.0", "0.0");
        // On the first step both times start at t and the output is 0.0. A rising input sets a and
        // outputs on, so with p(0) 0.5 and a rise at t 1 the output turns 1.0 at t 1.5. The step
        // the input drops records b and outputs 1.0 only if p(1) is positive; after that, off
        // decides.
        if (py_) {
          line(fmt::format("if {} == 0.0:", st));
          line(fmt::format("    {} = t; {} = t; {} = 1.0; {} = 0.0", a, b, st, Y));
          line(fmt::format("elif {} != 0.0:", x));
          line(fmt::format("    if {} == 0.0: {} = t", pv, a));
          line(fmt::format("    {} = {}", Y, on));
          line(fmt::format("elif {} != 0.0:", pv));
          line(fmt::format("    {} = t; {} = {}", b, Y, fell));
          line("else:");
          line(fmt::format("    {} = {}", Y, off));
        } else {
          line(fmt::format("if ({} == 0.0) {{ {} = t; {} = t; {} = 1.0; {} = 0.0; }}", st, a, b, st,
                           Y));
          line(fmt::format("else if ({} != 0.0) {{ if ({} == 0.0) {} = t; {} = {}; }}", x, pv, a, Y,
                           on));
          line(fmt::format("else if ({} != 0.0) {{ {} = t; {} = {}; }}", pv, b, Y, fell));
          line(fmt::format("else {} = {};", Y, off));
        }
        // pv takes this step's input after every branch, the first step included.
        return set(pv, x);
      }
      case op_t::hysteresis:
        // a latches 1.0 above p(0) and 0.0 below p(1), and holds between; the second test wins
        // when both hold. With p(0) 2 and p(1) 1, inputs 2.5, 1.5, 0.5 give 1, 1, 0.
        line(py_ ? fmt::format("if {} > {}: {} = 1.0", x, p(0), a)
                 : fmt::format("if ({} > {}) {} = 1.0;", x, p(0), a));
        line(py_ ? fmt::format("if {} < {}: {} = 0.0", x, p(1), a)
                 : fmt::format("if ({} < {}) {} = 0.0;", x, p(1), a));
        return set(Y, a);
      case op_t::lut1d:
        // Without breakpoints, or with too few table values, the output is NaN on every step, and
        // no table constant is named.
        if (n.bp1.empty() || n.table.size() < n.bp1.size()) return set(Y, py_ ? "K_NAN" : "NAN");
        return set(Y, fmt::format("lut1d({}, {}, {}, {})", x, table(i, "bp1"), table(i, "out"),
                                  n.bp1.size()));
      case op_t::lut2d:
        // The 2-D table needs bp1 × bp2 values; inputs 0 and 1 are the two coordinates.
        if (n.bp1.empty() || n.bp2.empty() || n.table.size() < n.bp1.size() * n.bp2.size()) {
          return set(Y, py_ ? "K_NAN" : "NAN");
        }
        return set(Y, fmt::format("lut2d({}, {}, {}, {}, {}, {}, {})", x, in(n, 1), table(i, "bp1"),
                                  table(i, "bp2"), table(i, "out"), n.bp1.size(), n.bp2.size()));
    }
    set(Y, "0.0");
  }

  // The square wave from the step counter, as exec::square_on.
  std::string square(const node_t& n) const {
    // square_plan reduces the first two parameters and the sampling period to a mode: always on,
    // always off, a whole count of steps, or edges in time. p(2) and p(3) are the on and off
    // levels.
    const exec::square_t w = exec::square_plan(n.p[0], n.p[1], m_.ts);
    const std::string on = number(n.p[2]);
    const std::string off = number(n.p[3]);
    switch (w.mode) {
      case exec::square_t::mode_t::on:
        return on;
      case exec::square_t::mode_t::off:
        return off;
      case exec::square_t::mode_t::counts:
        // On while the step counter's remainder lies below n_on, e.g. n_period 4 and n_on 1 give
        // on at steps 0, 4, 8.
        return cond(fmtr(py_ ? "self.k % {} < {}" : "s->k % {}ULL < {}ULL", w.n_period, w.n_on), on, off);
      case exec::square_t::mode_t::edges:
        break;
    }
    // The time is rebuilt from the step counter times ts, not from t, so the time argument of step
    // does not affect square waves.
    const std::string x = fmtr(py_ ? "self.k * {}" : "(double)s->k * {}", number(m_.ts));
    return cond(call("square_edges", "_square_edges",
                     fmt::format("{}, {}, {}, {}", x, number(w.on), number(w.period), number(w.reach))),
                on, off);
  }

  std::string checked(const char* name, const std::string& x) const {
    // Python wraps the math call in _c from the helpers, which gives C's results where Python's
    // math raises; C calls the function directly.
    return py_ ? fmt::format("_c(math.{}, {})", name, x) : fmt::format("{}({})", name, x);
  }

 public:
  // The index of node i among the random nodes.
  std::size_t rng(std::size_t i) const {
    // Counts the random nodes before i, e.g. with random nodes at 2 and 7, node 7 gets index 1; it
    // scans the plan on each call.
    std::size_t k = 0;
    for (std::size_t j = 0; j < i; ++j) k += m_.plan.nodes[j].op == op_t::random ? 1 : 0;
    return k;
  }

 private:
  const model_t& m_;
  bool py_;
  std::string out_;
  std::string pad_;
  std::string extra_;
};

// The fractional part is dropped, e.g. a seed of 42.9 becomes 42.
std::uint64_t seed_of(double seed) { return static_cast<std::uint64_t>(seed); }

std::string numbers(const Emitter& e, const std::vector<double>& values) {
  std::string out;
  // Comma-separated literals in the emitter's language, e.g. "1.0, (-2.5)".
  for (std::size_t k = 0; k < values.size(); ++k) out += (k ? ", " : "") + e.number(values[k]);
  return out;
}

// "<index>: <kind> '<name>'" lines for the ports, each behind `lead`.
std::string port_list(const model_t& m, const std::vector<std::size_t>& ports, const char* lead,
                      bool c) {
  std::string out;
  for (std::size_t k = 0; k < ports.size(); ++k) {
    const exec::node_t& n = m.plan.nodes[ports[k]];
    // Names in C comments need the pair filtering as well; Python comments need only the printable
    // filter.
    const std::string name = c ? c_comment(n.name) : comment_text(n.name);
    out += fmt::format("{}{}: {} '{}'\n", lead, k, n.type, name);
  }
  return out;
}

std::string c_header(const model_t& m) {
  // Arrays get at least one element, as C has no zero-length arrays; for the same reason mt keeps
  // one row when there is no random node.
  const std::size_t nodes = std::max<std::size_t>(m.plan.nodes.size(), 1);
  std::size_t randoms = 0;
  for (const auto& n : m.plan.nodes) randoms += n.op == op_t::random ? 1 : 0;
  // The leading comment lists each input and output slot with its block type and filtered name.
  std::string out =
      "/* Generated model code: one call of mainsys_step per time step, in order\n"
      " * from mainsys_init on; the state counts the steps (k), and square waves\n"
      " * switch by that count. A from_workspace input is fed by the caller:\n"
      " * sample k at step k.\n"
      " * Inputs (in[]):\n" +
      port_list(m, m.inputs, " *   ", true) + " * Outputs (out[]):\n" +
      port_list(m, m.outputs, " *   ", true) + " */\n";
  out += "#ifndef MAINSYS_H\n#define MAINSYS_H\n\n#include <stdint.h>\n\n";
  // The slot counts become macros, so the caller can size in[] and out[].
  out += fmt::format("#define MAINSYS_INPUTS {}\n#define MAINSYS_OUTPUTS {}\n\n", m.inputs.size(),
                     m.outputs.size());
  out += fmt::format(
      "typedef struct mainsys_state {{\n  double y[{0}];\n  double a[{0}];\n  double b[{0}];\n"
      "  double pv[{0}];\n  double st[{0}];\n  uint64_t mt[{1}][313];\n  uint64_t k;\n}} mainsys_state;\n\n",
      nodes, std::max<std::size_t>(randoms, 1));
  out +=
      "void mainsys_init(mainsys_state* s);\n"
      "void mainsys_step(mainsys_state* s, double t, const double* in, double* out);\n\n"
      "#endif\n";
  return out;
}

// The lookup tables as constants, one `form` (node, part, numbers) each.
std::string tables(const model_t& m, const Emitter& e, const char* form) {
  std::string out;
  for (std::size_t i = 0; i < m.plan.nodes.size(); ++i) {
    const exec::node_t& n = m.plan.nodes[i];
    // Only lookup nodes with non-empty breakpoints get constants, in the order bp1, bp2, out;
    // compute never names the skipped ones.
    if ((n.op != op_t::lut1d && n.op != op_t::lut2d) || n.bp1.empty()) continue;
    if (n.op == op_t::lut2d && n.bp2.empty()) continue;
    out += fmtr(form, i, "bp1", numbers(e, n.bp1));
    if (n.op == op_t::lut2d) out += fmtr(form, i, "bp2", numbers(e, n.bp2));
    out += fmtr(form, i, "out", numbers(e, n.table));
  }
  return out;
}

std::string c_source(const model_t& m) {
  Emitter e(m, false);
  std::string out = "/* Generated model code. */\n#include <math.h>\n#include <stdint.h>\n\n";
  out += "#include \"mainsys.h\"\n\n";
  out += c_helpers;
  out += "\n";
  out += tables(m, e, "static const double t{}_{}[] = {{{}}};\n");
  const auto& nodes = m.plan.nodes;
  // init zeroes the counter and every per-node slot, so st reads 0.0 on each node's first step,
  // then seeds each random node's row from p[2].
  out += "\nvoid mainsys_init(mainsys_state* s) {\n  int i;\n  s->k = 0;\n";
  out += fmt::format(
      "  for (i = 0; i < {}; ++i) {{\n    s->y[i] = 0.0;\n    s->a[i] = 0.0;\n    s->b[i] = 0.0;\n"
      "    s->pv[i] = 0.0;\n    s->st[i] = 0.0;\n  }}\n",
      std::max<std::size_t>(nodes.size(), 1));
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (nodes[i].op != op_t::random) continue;
    out += fmt::format("  mt_seed(s->mt[{}], {}ULL);\n", e.rng(i), seed_of(nodes[i].p[2]));
  }
  out += "}\n\nvoid mainsys_step(mainsys_state* s, double t, const double* in, double* out) {\n";
  // The void casts silence unused-parameter warnings when no node reads t, in or out.
  out += "  (void)t;\n  (void)in;\n  (void)out;\n";
  out += e.step("  ");
  // The counter rises after the body, so step k reads s->k equal to k, counting from 0.
  out += "  s->k += 1;\n}\n";
  return out;
}

std::string py_source(const model_t& m) {
  Emitter e(m, true);
  std::string out =
      "# Generated model code: Model.step once per time step, in order from init on;\n"
      "# the model counts the steps (k), and square waves switch by that count. A\n"
      "# from_workspace input is fed by the caller: sample k at step k.\n# Inputs:\n" +
                    port_list(m, m.inputs, "#   ", false) + "# Outputs:\n" +
                    port_list(m, m.outputs, "#   ", false) + "import math\nimport struct\n\n";
  out += py_helpers;
  out += "\n\n";
  // Names reach Python as string literals after valid_utf8, not as comments, so INPUTS and OUTPUTS
  // carry them in slot order.
  const auto names = [&](const std::vector<std::size_t>& ports) {
    std::string text;
    for (const std::size_t i : ports)
      text += python::python_literal(trenka::str::valid_utf8(m.plan.nodes[i].name)) + ", ";
    return text;
  };
  out += "INPUTS = (" + names(m.inputs) + ")\n";
  out += "OUTPUTS = (" + names(m.outputs) + ")\n";
  // The trailing comma keeps a one-value table a tuple.
  out += tables(m, e, "_T{}_{} = ({},)\n");
  const auto& nodes = m.plan.nodes;
  const std::size_t count = nodes.size();
  out += "\n\nclass Model:\n    \"\"\"The model's state and its step.\"\"\"\n\n";
  out += "    def __init__(self):\n        self.init()\n\n";
  out += fmt::format(
      "    def init(self):\n        self.y = [0.0] * {0}\n        self.a = [0.0] * {0}\n"
      "        self.b = [0.0] * {0}\n        self.pv = [0.0] * {0}\n        self.st = [0.0] * {0}\n"
      "        self.rng = {{}}\n        self.k = 0\n",
      count);
  for (std::size_t i = 0; i < count; ++i) {
    if (nodes[i].op != op_t::random) continue;
    // Python keys its generators by node index in a dict, seeded from p[2] as in C.
    out += fmt::format("        self.rng[{}] = _MT64({})\n", i, seed_of(nodes[i].p[2]));
  }
  out += "\n    def step(self, t, inputs):\n";
  // Local names for the state lists; writes through them change the lists held by self.
  out += "        y, a, b, pv, st = self.y, self.a, self.b, self.pv, self.st\n";
  out += fmt::format("        out = [0.0] * {}\n", m.outputs.size());
  out += e.step("        ");
  out += "        self.k += 1\n        return out\n\n";
  // run takes the last step from floor, then moves it up or down one at a time as the helper
  // _within decides, to absorb rounding in (tf - ti) / ts. It keeps at least step 0 and feeds 0.0
  // to every input.
  out +=
      "    def run(self, ti, tf, ts):\n"
      "        \"\"\"Steps from ti to tf by ts with all inputs 0; a list of (t, outputs).\"\"\"\n"
      "        self.init()\n"
      "        last = math.floor((tf - ti) / ts)\n"
      "        while _within(ti + (last + 1) * ts, tf, ts):\n"
      "            last += 1\n"
      "        while last > 0 and not _within(ti + last * ts, tf, ts):\n"
      "            last -= 1\n"
      "        inputs = [0.0] * len(INPUTS)\n"
      "        return [(ti + k * ts, self.step(ti + k * ts, inputs)) for k in range(last + 1)]\n";
  return out;
}

}  // namespace

}  // namespace trenka::coder

namespace coder_c {
// Prepares once, then writes mainsys.h and mainsys.c; if prepare fails, its code is returned and
// no file is written.
result_t generate_code(std::string_view path, trenka::IMetaModel* meta) {
  trenka::coder::model_t m;
  if (const result_t code = trenka::coder::prepare(path, meta, m); code != 0) return code;
  return trenka::coder::write(
      path, {{"mainsys.h", trenka::coder::c_header(m)}, {"mainsys.c", trenka::coder::c_source(m)}});
}
}  // namespace coder_c

namespace coder_py {
// Writes the single file mainsys.py from the same prepared model.
result_t generate_code(std::string_view path, trenka::IMetaModel* meta) {
  trenka::coder::model_t m;
  if (const result_t code = trenka::coder::prepare(path, meta, m); code != 0) return code;
  return trenka::coder::write(path, {{"mainsys.py", trenka::coder::py_source(m)}});
}
}  // namespace coder_py
