// The code generators against the simulator: each model of the table is
// generated in C and in Python; the C is compiled with gcc -std=c99 -Wall
// -Werror beside a small harness, the Python is parsed with ast.parse and
// run; both are fed the simulator's inputs and must give its outputs at
// every step.
#include "blocks/coder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "blocks/evaluate.h"
#include "blocks/exec_model.h"
#include "tests/blocks/kind_cases.h"
#include "tests/blocks/model_builder.h"

namespace {

namespace fs = std::filesystem;
using blocks_test::ModelBuilder;
using blocks_test::t;

constexpr const char* c_harness = R"(#include <stdio.h>
#include "mainsys.h"
int main(void) {
  static mainsys_state s;
  double in[MAINSYS_INPUTS + 1];
  double out[MAINSYS_OUTPUTS + 1];
  double ti, ts;
  long steps, k;
  int i;
  if (scanf("%lf %lf %ld", &ti, &ts, &steps) != 3) return 1;
  mainsys_init(&s);
  for (k = 0; k < steps; ++k) {
    for (i = 0; i < MAINSYS_INPUTS; ++i)
      if (scanf("%lf", &in[i]) != 1) return 1;
    mainsys_step(&s, ti + (double)k * ts, in, out);
    for (i = 0; i < MAINSYS_OUTPUTS; ++i) printf("%a ", out[i]);
    printf("\n");
  }
  return 0;
}
)";

constexpr const char* py_harness = R"(import ast, sys
sys.path.insert(0, sys.argv[1])
with open(sys.argv[1] + '/mainsys.py', encoding='utf-8') as f:
    ast.parse(f.read())
import mainsys
data = sys.stdin.read().split()
ti, ts, steps = float.fromhex(data[0]), float.fromhex(data[1]), int(data[2])
n = len(mainsys.INPUTS)
m = mainsys.Model()
pos = 3
for k in range(steps):
    ins = [float.fromhex(v) for v in data[pos:pos + n]]
    pos += n
    print(' '.join(float.hex(v) for v in m.step(ti + k * ts, ins)))
rows = mainsys.Model().run(ti, ti + (steps - 1) * ts, ts)
assert [r[0] for r in rows] == [ti + k * ts for k in range(steps)], rows
assert all(len(r[1]) == len(mainsys.OUTPUTS) for r in rows)
)";

std::string hex(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  char text[64];
  std::snprintf(text, sizeof text, "%a", v);
  return text;
}

std::vector<std::vector<double>> read_rows(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::vector<double>> rows;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::vector<double> row;
    for (std::string w; words >> w;) row.push_back(std::strtod(w.c_str(), nullptr));
    rows.push_back(row);
  }
  return rows;
}

bool close(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  if (a == b) return true;
  return std::fabs(a - b) <= 1e-12 * std::fmax(std::fabs(a), std::fabs(b));
}

int shell(const std::string& command) { return std::system(command.c_str()); }

class Workdir {
 public:
  explicit Workdir(const std::string& label)
      : path_(fs::temp_directory_path() /
              ("blocks_coder_" + label + "_" + std::to_string(::getpid()))) {
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~Workdir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void write_text(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Generates both, runs both on the simulator's inputs, compares every output
// at every step.
void expect_generated_match(ModelBuilder& m, const std::string& label) {
  Workdir dir(label);
  const std::string folder = dir.path().string();
  trenka::coder::model_t shape;
  ASSERT_EQ(trenka::coder::prepare(folder, m.meta.get(), shape), 0);
  trenka::ExecModel exec;
  exec.set_properties(m.props);
  ASSERT_EQ(m.meta->build(&exec), 0);
  exec.record_ports();
  ASSERT_EQ(exec.run(), 0);
  const auto series = [&](std::size_t node) {
    const auto* s = exec.series(shape.plan.nodes[node].id);
    EXPECT_NE(s, nullptr);
    return s != nullptr ? s->values() : std::vector<double>{};
  };
  ASSERT_FALSE(shape.outputs.empty());
  const std::size_t steps = series(shape.outputs[0]).size();
  const double ti = trenka::eval::number(m.props->get("ti"));
  const double ts = trenka::eval::number(m.props->get("ts"));
  std::string input = hex(ti) + " " + hex(ts) + " " + std::to_string(steps) + "\n";
  std::vector<std::vector<double>> ins;
  for (const std::size_t i : shape.inputs) ins.push_back(series(i));
  for (std::size_t k = 0; k < steps; ++k) {
    for (const auto& s : ins) input += hex(s[k]) + " ";
    input += "\n";
  }
  std::vector<std::vector<double>> want;
  for (const std::size_t o : shape.outputs) want.push_back(series(o));

  ASSERT_EQ(coder_c::generate_code(folder, m.meta.get()), 0);
  ASSERT_EQ(coder_py::generate_code(folder, m.meta.get()), 0);
  const fs::path d = dir.path();
  write_text(d / "input.txt", input);
  write_text(d / "harness.c", c_harness);
  write_text(d / "harness.py", py_harness);
  const std::string q = "'" + folder + "'";
  ASSERT_EQ(shell("gcc -std=c99 -Wall -Werror -o " + q + "/harness " + q + "/harness.c " + q +
                  "/mainsys.c -lm"),
            0)
      << label;
  ASSERT_EQ(shell(q + "/harness < " + q + "/input.txt > " + q + "/c.txt"), 0) << label;
  ASSERT_EQ(shell(std::string(OMBRIX_PYTHON) + " " + q + "/harness.py " + q + " < " + q +
                  "/input.txt > " + q + "/py.txt"),
            0)
      << label;
  for (const char* out : {"c.txt", "py.txt"}) {
    const auto rows = read_rows(d / out);
    ASSERT_EQ(rows.size(), steps) << label << " " << out;
    for (std::size_t k = 0; k < steps; ++k) {
      ASSERT_EQ(rows[k].size(), want.size()) << label << " " << out;
      for (std::size_t j = 0; j < want.size(); ++j) {
        EXPECT_TRUE(close(rows[k][j], want[j][k]))
            << label << " " << out << " output " << j << " step " << k << ": " << rows[k][j]
            << " != " << want[j][k];
      }
    }
  }
}

// Names that would break generated code if they reached it unchecked.
const std::vector<std::string> hostile_names = {
    "\"); system(\"rm -rf /\"); //",
    "*/ int evil; /*",
    "class",
    "??/",
    "'''",
    "\"\"\"",
    "a\nimport os",
    "\\",
    "\xce\x94p \xc2\xb5s",
    "\xff\xfe",
    "\xed\xa0\x80",
    "\xc0\xaf",
    "__dict__",
    "in",
    "return",
    "",
};

// Every kind of the per-kind table side by side in one model.
void all_kinds(ModelBuilder& m) {
  const auto cases = blocks_test::kind_cases();
  std::size_t n = 0;
  for (const auto& c : cases) n = std::max(n, c.expected.size());
  m.times(0, static_cast<double>(n - 1), 1);
  std::vector<double> x;
  for (std::size_t i = 0; i < n; ++i) x.push_back(static_cast<double>(i));
  std::size_t named = 0;
  for (std::size_t j = 0; j < cases.size(); ++j) {
    const auto& c = cases[j];
    const std::uint64_t base = 1000 * (j + 1);
    m.add(c.type, base, 0, c.props, c.inputs.size());
    for (std::size_t i = 0; i < c.inputs.size(); ++i) {
      std::vector<double> y = c.inputs[i];
      y.resize(n, y.back());
      m.add_series(base + 1 + i, x, y).link(base + 1 + i, base, 0, static_cast<std::int16_t>(i));
    }
    m.add("to_workspace", base + 900).link(base, base + 900);
    m.meta->find_block(base)->set_name(hostile_names[named++ % hostile_names.size()]);
    m.meta->find_block(base + 900)->set_name(hostile_names[named++ % hostile_names.size()]);
  }
}

// goto/from, a subsystem with ports, a display and a root outport.
void routing(ModelBuilder& m) {
  m.times(0, 3, 0.5);
  m.add_series(1, {0.5, 2.5}, {7, 9});
  m.add("goto", 2, 0, {{"target", t("a")}}).add("from", 3, 0, {{"target", t("a")}}).link(1, 2);
  m.add("subsys", 4).add("inport", 5, 4, {{"portNumber", var_t(0)}});
  m.add("poly1st", 6, 4, {{"coeffA", t("1")}, {"coeffB", t("100")}});
  m.add("outport", 7, 4, {{"portNumber", var_t(0)}}).link(5, 6).link(6, 7);
  m.link(3, 4).add("display", 8).link(4, 8);
  m.add("outport", 9, 0, {{"portNumber", var_t(0)}}).link(4, 9);
}

// An enabled subsystem with a counter and a memory inside, nested in another.
void enabled(ModelBuilder& m) {
  m.times(0, 9, 1);
  m.add_series(1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 1, 1, 0, 0, 0, 0, 1, 1, 1});
  m.add("subsys", 20).add("inport", 21, 20, {{"portNumber", var_t(0)}});
  m.add("subsys", 2, 20).add("enable", 3, 2).add("time", 4, 2).add("acc", 8, 2);
  m.add("constant", 9, 2, {{"expression", t("0")}}).add("memory", 12, 2);
  m.add("outport", 5, 2, {{"portNumber", var_t(0)}})
      .add("outport", 10, 2, {{"portNumber", var_t(1)}});
  m.link(4, 12).link(12, 5).link(21, 2, 0, -1);
  m.add("constant", 11, 2, {{"expression", t("1")}})
      .link(11, 8, 0, 0)
      .link(9, 8, 0, 1)
      .link(9, 8, 0, 2)
      .link(8, 10);
  m.add("outport", 22, 20, {{"portNumber", var_t(0)}})
      .add("outport", 23, 20, {{"portNumber", var_t(1)}});
  m.link(2, 22, 0, 0).link(2, 23, 1, 0).link(1, 20);
  m.add("to_workspace", 30).link(20, 30, 0, 0).add("to_workspace", 31).link(20, 31, 1, 0);
}

// A loop through a memory block, and root inports as inputs.
void loop_and_inports(ModelBuilder& m) {
  m.times(-1, 2, 0.25);
  m.add("inport", 1, 0, {{"portNumber", var_t(0)}}).add("inport", 2, 0, {{"portNumber", var_t(1)}});
  m.add("add", 3, 0, {}, 3).add("memory", 4).add("constant", 5, 0, {{"expression", t("0.5")}});
  m.link(1, 3, 0, 0).link(4, 3, 0, 1).link(5, 3, 0, 2).link(3, 4);
  m.add("random", 6, 0, {{"min", t("-1")}, {"max", t("1")}, {"seed", var_t(7u)}});
  m.add("multiply", 7, 0, {}, 2).link(6, 7, 0, 0).link(2, 7, 0, 1);
  m.add("squarewave", 8, 0,
        {{"timeOn", t("0.5")}, {"timeOff", t("0.25")}, {"valueOn", t("3")}, {"valueOff", t("-1")}});
  m.add("to_workspace", 10).link(3, 10).add("to_workspace", 11).link(7, 11);
  m.add("display", 12).link(6, 12).add("to_workspace", 13).link(8, 13);
}

// A referenced model (inport -> memory -> poly1st -> outport) used twice.
void referenced(ModelBuilder& m) {
  using nlohmann::json;
  static const Workdir files("referenced");
  const auto block = [](const char* type, std::uint64_t id, json properties = json::object()) {
    return json{{type,
                 {{"id", id},
                  {"parent", 0},
                  {"name", std::string(type) + std::to_string(id)},
                  {"properties", properties}}}};
  };
  const auto link = [](std::uint64_t from, std::uint64_t to) {
    return json{{"srcId", from}, {"dstId", to}, {"srcPort", 0}, {"dstPort", 0}, {"name", ""}};
  };
  const json port = {{"portNumber", {{"kind", 7}, {"value", 0}}}};
  const json text = {{"kind", 14}, {"value", "0.5"}};
  const json ref = {
      {"blocks",
       {block("inport", 1, port), block("memory", 2),
        block("poly1st", 3, {{"coeffA", text}, {"coeffB", text}}), block("outport", 4, port)}},
      {"links", {link(1, 2), link(2, 3), link(3, 4)}}};
  const fs::path ref_path = files.path() / "ref.txt";
  write_text(ref_path, ref.dump());
  const json path = {{"path", {{"kind", 14}, {"value", ref_path.string()}}}};
  const json main = {{"blocks",
                      {block("time", 1), block("refsys", 2, path), block("refsys", 3, path),
                       block("to_workspace", 4), block("display", 5)}},
                     {"links", {link(1, 2), link(2, 3), link(3, 4), link(2, 5)}},
                     {"model",
                      {{"ti", {{"kind", 12}, {"value", 0.0}}},
                       {"tf", {{"kind", 12}, {"value", 4.0}}},
                       {"ts", {{"kind", 12}, {"value", 0.5}}}}}};
  const fs::path main_path = files.path() / "main.txt";
  write_text(main_path, main.dump());
  m.meta = trenka::create_empty_meta_model();
  m.meta->set_properties(m.props);
  EXPECT_EQ(trenka::json::load(m.meta.get(), main_path.string()), 0);
  EXPECT_EQ(std::distance(m.meta->begin(), m.meta->end()), 1 + 5 + 2 * 4);
}

// Sines whose angle is not finite after the first step: NaN in all three.
void sine_without_a_finite_angle(ModelBuilder& m) {
  m.times(0, 3, 1);
  const std::pair<const char*, const char*> waves[] = {
      {"inf", "0"}, {"1e308", "0"}, {"1", "inf"}, {"-inf", "0"}, {"1", "-1e308"}};
  std::uint64_t id = 1;
  for (const auto& [frequency, phase] : waves) {
    m.add("sinewave", id, 0, {{"frequency", t(frequency)}, {"phase", t(phase)}});
    m.add("to_workspace", id + 1).link(id, id + 1);
    id += 2;
  }
}

// Square waves by step count and by edges, and a workspace input, at Unix
// time: the counter of the generated code is the simulator's.
void square_waves_at_unix_time(ModelBuilder& m) {
  const double ti = 1714989600.347;
  m.times(ti, ti + 3, 0.01);
  const std::pair<const char*, const char*> waves[] = {
      {"0.05", "0.05"}, {"0.7", "0.3"}, {"0.025", "0.035"}, {"0.004", "0.02"}, {"0.03", "inf"}, {"0", "1"}};
  std::uint64_t id = 1;
  for (const auto& [on, off] : waves) {
    m.add("squarewave", id, 0, {{"timeOn", t(on)}, {"timeOff", t(off)}, {"valueOn", t("2")}, {"valueOff", t("-1")}});
    m.add("to_workspace", id + 1).link(id, id + 1);
    id += 2;
  }
  std::vector<double> x;
  std::vector<double> y;
  for (int k = 0; k < 301; ++k) {
    x.push_back(ti + 0.01 * k);
    y.push_back(k);
  }
  m.add_series(id, x, y).add("to_workspace", id + 1).link(id, id + 1);
}

struct ModelCase {
  std::string label;
  std::function<void(ModelBuilder&)> build;
};

void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.label; }

class Generated : public ::testing::TestWithParam<ModelCase> {};

TEST_P(Generated, GivesTheSimulatorsOutputs) {
  ModelBuilder m;
  GetParam().build(m);
  expect_generated_match(m, GetParam().label);
}

INSTANTIATE_TEST_SUITE_P(Models, Generated,
                         ::testing::Values(ModelCase{"all_kinds", all_kinds},
                                           ModelCase{"routing", routing},
                                           ModelCase{"enabled", enabled},
                                           ModelCase{"loop_and_inports", loop_and_inports},
                                           ModelCase{"referenced", referenced},
                                           ModelCase{"sine_without_a_finite_angle",
                                                     sine_without_a_finite_angle},
                                           ModelCase{"square_waves_at_unix_time",
                                                     square_waves_at_unix_time}),
                         [](const auto& info) { return info.param.label; });

using generator_t = result_t (*)(std::string_view, trenka::IMetaModel*);

struct GeneratorCase {
  std::string label;
  generator_t generate;
  std::vector<std::string> files;
};

void PrintTo(const GeneratorCase& c, std::ostream* os) { *os << c.label; }

class Generators : public ::testing::TestWithParam<GeneratorCase> {};

TEST_P(Generators, MissingFolderWritesNothing) {
  ModelBuilder m;
  routing(m);
  Workdir dir("missing_" + GetParam().label);
  EXPECT_NE(GetParam().generate((dir.path() / "absent").string(), m.meta.get()), 0);
  EXPECT_NE(GetParam().generate("", m.meta.get()), 0);
  EXPECT_FALSE(fs::exists(dir.path() / "absent"));
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST_P(Generators, DisconnectedPortGivesSixAndWritesNothing) {
  ModelBuilder m;
  m.times(0, 1, 1);
  m.add("add", 1, 0, {}, 2).add("constant", 2, 0, {{"expression", t("1")}}).link(2, 1);
  m.add("to_workspace", 3).link(1, 3);
  Workdir dir("disconnected_" + GetParam().label);
  EXPECT_EQ(GetParam().generate(dir.path().string(), m.meta.get()), 6);
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST_P(Generators, FailedWriteKeepsTheEarlierOutput) {
  ModelBuilder m;
  routing(m);
  Workdir dir("readonly_" + GetParam().label);
  ASSERT_EQ(GetParam().generate(dir.path().string(), m.meta.get()), 0);
  std::vector<std::string> before;
  for (const auto& name : GetParam().files) {
    std::ifstream in(dir.path() / name);
    before.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ASSERT_FALSE(before.back().empty());
  }
  m.add("time", 50).add("to_workspace", 51).link(50, 51);
  fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
  if (::access(dir.path().c_str(), W_OK) == 0) {
    fs::permissions(dir.path(), fs::perms::owner_all);
    GTEST_SKIP() << "the folder stays writable (running as root)";
  }
  EXPECT_NE(GetParam().generate(dir.path().string(), m.meta.get()), 0);
  fs::permissions(dir.path(), fs::perms::owner_all);
  for (std::size_t k = 0; k < GetParam().files.size(); ++k) {
    std::ifstream in(dir.path() / GetParam().files[k]);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
              before[k]);
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()),
            static_cast<std::ptrdiff_t>(GetParam().files.size()));
}

TEST_P(Generators, BlockedTargetFailsAndLeavesNoTemporaryFile) {
  ModelBuilder m;
  routing(m);
  Workdir dir("blocked_" + GetParam().label);
  // A folder where the last file would go: the rename onto it fails.
  const fs::path blocked = dir.path() / GetParam().files.back();
  fs::create_directories(blocked);
  write_text(blocked / "keep.txt", "kept");
  EXPECT_NE(GetParam().generate(dir.path().string(), m.meta.get()), 0);
  std::ifstream kept(blocked / "keep.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), std::istreambuf_iterator<char>()),
            "kept");
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_NE(std::find(GetParam().files.begin(), GetParam().files.end(), name),
              GetParam().files.end())
        << name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Languages, Generators,
    ::testing::Values(GeneratorCase{"c", coder_c::generate_code, {"mainsys.h", "mainsys.c"}},
                      GeneratorCase{"python", coder_py::generate_code, {"mainsys.py"}}),
    [](const auto& info) { return info.param.label; });

}  // namespace
