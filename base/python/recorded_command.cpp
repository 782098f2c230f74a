/*
 * Parses recorded commands to learn which names they read and to rewrite those names. An embedded
 * Python source, run once into a dictionary of its own by make_statement_helpers, supplies
 * first_lines, reads and replace, all built on the ast module; written_statement, statement_reads
 * and replace_names pass text to them through call and turn the results back into C++ strings.
 * Text crosses between the two sides with surrogateescape, so bytes that are not valid UTF-8
 * survive both ways. assignment_of, leading_name and command_lines work on the raw command text
 * alone.
 */
#include "base/python/recorded_command.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "base/python/module_records.h"
#include "base/python/module_types.h"
#include "base/python/object_ref.h"
#include "base/python/runtime.h"
#include "base/python/wrap_object.h"

namespace python {
namespace {

// Positions are the parser's: lines split at "\n" (the text is joined so),
// columns in UTF-8 bytes. A name's own scope is the statement's: the bodies
// of lambdas, functions, classes and comprehensions are nested scopes, but
// their defaults, decorators, bases and a comprehension's first iterable run
// in the statement's.
constexpr const char* helper_source = R"PY(
import ast

_COMPREHENSIONS = (ast.ListComp, ast.SetComp, ast.DictComp, ast.GeneratorExp)


def first_lines(text):
    last = 0
    for node in ast.parse(text, '<recorded command>').body:
        if last and node.lineno > last:
            break
        last = max(last, node.end_lineno)
    return last


def _defaults(arguments):
    return list(arguments.defaults) + [d for d in arguments.kw_defaults if d is not None]


def _own_scope(tree):
    own = set()
    todo = list(tree.body)
    while todo:
        node = todo.pop()
        own.add(id(node))
        if isinstance(node, _COMPREHENSIONS):
            todo.append(node.generators[0].iter)
        elif isinstance(node, ast.Lambda):
            todo.extend(_defaults(node.args))
        elif isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef)):
            todo.extend(node.decorator_list + _defaults(node.args))
        elif isinstance(node, ast.ClassDef):
            todo.extend(node.decorator_list + node.bases + [k.value for k in node.keywords])
        else:
            todo.extend(ast.iter_child_nodes(node))
    return own


def _scan(text):
    tree = ast.parse(text, '<recorded command>')
    own = _own_scope(tree)
    # The targets of a lone assignment are bound after its value is read.
    targets = set()
    if len(tree.body) == 1:
        node = tree.body[0]
        if isinstance(node, ast.Assign):
            targets = {id(t) for t in node.targets if isinstance(t, ast.Name)}
        elif isinstance(node, (ast.AugAssign, ast.AnnAssign)) and isinstance(node.target, ast.Name):
            targets = {id(node.target)}
    loads, nested, bound, augmented = [], set(), set(), set()
    for node in ast.walk(tree):
        if isinstance(node, ast.Name):
            if isinstance(node.ctx, ast.Load):
                if id(node) in own:
                    loads.append(node)
                else:
                    nested.add(node.id)
            elif id(node) not in targets:
                bound.add(node.id)
        elif isinstance(node, ast.AugAssign) and isinstance(node.target, ast.Name):
            augmented.add(node.target.id)
        elif isinstance(node, ast.arg):
            bound.add(node.arg)
        elif isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef)):
            bound.add(node.name)
        elif isinstance(node, ast.alias):
            bound.add((node.asname or node.name).split('.')[0])
        elif isinstance(node, ast.ExceptHandler) and node.name:
            bound.add(node.name)
        elif isinstance(node, (ast.MatchAs, ast.MatchStar)) and node.name:
            bound.add(node.name)
        elif isinstance(node, ast.MatchMapping) and node.rest:
            bound.add(node.rest)
        elif isinstance(node, (ast.Global, ast.Nonlocal)):
            bound.update(node.names)
    return loads, nested, bound, augmented


def reads(text):
    loads, nested, bound, augmented = _scan(text)
    names = {node.id for node in loads} | (nested - bound) | augmented
    return sorted(names)


def replace(text, pairs):
    mapping = dict(pairs)
    loads, nested, bound, augmented = _scan(text)
    for name in sorted(mapping):
        if name in bound or name in nested:
            return None, name
    lines = text.split('\n')
    edits = {}
    for node in loads:
        if node.id not in mapping:
            continue
        if node.lineno != node.end_lineno:
            return None, node.id
        edits.setdefault(node.lineno - 1, []).append((node.col_offset, node.end_col_offset, node.id))
    for index, spans in edits.items():
        raw = lines[index].encode('utf-8', 'surrogateescape')
        for start, end, name in sorted(spans, reverse=True):
            if raw[start:end] != name.encode('utf-8'):
                return None, name
            raw = raw[:start] + mapping[name].encode('utf-8', 'surrogateescape') + raw[end:]
        lines[index] = raw.decode('utf-8', 'surrogateescape')
    return '\n'.join(lines), None
)PY";

// No operator here is a prefix of another ("//=" starts with "//", not "/="), so the order of the
// scan in assignment_of does not matter.
constexpr std::array<std::string_view, 13> augmented_operators = {"+=", "-=", "*=",  "/=",  "//=", "%=", "**=",
                                                                  "@=", "&=", "|=",  "^=",  "<<=", ">>="};

// With `first` set digits are refused: "x1" is two identifier bytes, while "1x" yields none.
bool identifier_byte(unsigned char c, bool first) {
  // Bytes of a character beyond ASCII may be part of an identifier; Python
  // is the judge of those (the command ran).
  if (c >= 0x80 || c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return !first && c >= '0' && c <= '9';
}

owned_t text_object(std::string_view text) {
  return owned_t(python::PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "surrogateescape"));
}

// helpers[name](*args): a new reference, or null with the error cleared.
owned_t call(PyObject* helpers, const char* name, std::initializer_list<PyObject*> args) {
  // Each non-null arg is a new reference that is consumed whatever happens: PyTuple_SetItem steals
  // it into the tuple, which frees it, or it is dropped below when it cannot be placed.
  PyObject* function = helpers != nullptr ? python::PyDict_GetItemString(helpers, name) : nullptr;
  owned_t tuple(python::PyTuple_New(static_cast<Py_ssize_t>(args.size())));
  bool complete = function != nullptr && tuple != nullptr;
  Py_ssize_t i = 0;
  for (PyObject* arg : args) {
    if (arg == nullptr || tuple == nullptr) {
      complete = false;
      if (arg != nullptr) python::Py_DecRef(arg);
      continue;
    }
    python::PyTuple_SetItem(tuple.get(), i++, arg);
  }
  owned_t result(complete ? python::PyObject_Call(function, tuple.get(), nullptr) : nullptr);
  // The failure is reported only as a null result.
  if (!result && python::PyErr_Occurred() != nullptr) python::PyErr_Clear();
  return result;
}

std::string joined(const std::vector<std::string>& lines, std::size_t count) {
  std::string text;
  // Example: lines {"a=1", "b=2", "c"} with count 2 give "a=1\nb=2"; a count beyond the size stops
  // at the size.
  for (std::size_t i = 0; i < count && i < lines.size(); ++i) text += (i == 0 ? "" : "\n") + lines[i];
  return text;
}

}  // namespace

assigns_t assignment_of(std::string_view command, std::string_view name) {
  // The command must begin with exactly `name`: for "xy=1" and name "x" the next byte "y"
  // continues the identifier, so it is none.
  if (name.empty() || command.substr(0, name.size()) != name) return assigns_t::none;
  std::string_view rest = command.substr(name.size());
  if (!rest.empty() && identifier_byte(static_cast<unsigned char>(rest.front()), false)) return assigns_t::none;
  // Only spaces and tabs may sit between the name and the operator; "x[0]=1" and "x: int = 1" are
  // none.
  rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
  // "x == 1" compares and is none; "x = 1" is plain and "x += 1" augmented.
  if (rest.substr(0, 1) == "=") return rest.substr(0, 2) == "==" ? assigns_t::none : assigns_t::plain;
  for (std::string_view op : augmented_operators) {
    if (rest.substr(0, op.size()) == op) return assigns_t::augmented;
  }
  return assigns_t::none;
}

std::string leading_name(std::string_view command) {
  std::size_t n = 0;
  while (n < command.size() && identifier_byte(static_cast<unsigned char>(command[n]), n == 0)) ++n;
  const std::string_view name = command.substr(0, n);
  // Example: "total += 2" gives "total"; "print(x)" gives "" since "(" follows the name; "3x=1"
  // gives "" since no byte is taken.
  return assignment_of(command, name) == assigns_t::none ? std::string() : std::string(name);
}

std::vector<std::string> command_lines(std::string_view command) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    // Example: "a\r\nb\rc\n" gives "a", "b", "c", "": CRLF counts as one break, and a trailing
    // break leaves an empty last line.
    const std::size_t end = command.find_first_of("\r\n", start);
    lines.emplace_back(command.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return lines;
    start = end + (command.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
}

std::uint64_t module_object_id(PyObject* object) {
  if (object == nullptr) return 0;
  // The object is read through the module's record layout for its type; objects of any other type
  // give 0.
  if (is_module_object(object, module_type_t::timeseries))
    return reinterpret_cast<const records::timeseries_t*>(object)->id64;
  if (is_module_object(object, module_type_t::mesh)) return reinterpret_cast<const records::mesh_t*>(object)->id64;
  if (is_module_object(object, module_type_t::container))
    return reinterpret_cast<const records::container_t*>(object)->id64;
  return 0;
}

PyObject* make_statement_helpers() {
  owned_t dict(python::PyDict_New());
  if (!dict) {
    python::PyErr_Clear();
    return nullptr;
  }
  // The same dictionary serves as globals and locals, so the defined functions find each other
  // (reads calls _scan) through their globals. The caller owns the returned reference.
  owned_t done(python::PyRun_StringFlags(helper_source, Py_file_input, dict.get(), dict.get(), nullptr));
  if (!done) {
    python::PyErr_Clear();
    return nullptr;
  }
  return dict.release();
}

std::string written_statement(PyObject* helpers, std::string_view command, std::string& error) {
  const std::vector<std::string> lines = command_lines(command);
  const std::string whole = joined(lines, lines.size());
  // first_lines walks the parsed statements and stops at the first one that starts after every
  // earlier one ended. Example: "a=1; b=2\nc=3" returns 1, so only "a=1; b=2" is kept.
  owned_t count = call(helpers, "first_lines", {text_object(whole).release()});
  const long last = count ? python::PyLong_AsLong(count.get()) : 0;
  if (python::PyErr_Occurred() != nullptr) python::PyErr_Clear();
  // A null result means the text did not parse (or the helpers are missing); compile runs only to
  // obtain the parser's message.
  if (!count) {
    // The parser's own message, as compile() gives it.
    owned_t builtins(python::PyImport_ImportModule("builtins"));
    owned_t source = text_object(whole);
    owned_t code(builtins && source ? python::PyObject_CallMethod2(builtins.get(), "compile", "Oss", source.get(),
                                                                  "<recorded command>", "exec")
                                    : nullptr);
    if (!code) {
      error = get_error();
      if (error.empty()) error = "it cannot be compiled";
    }
    return whole;
  }
  // An empty body gives 0, and then the whole text is kept.
  return last <= 0 ? whole : joined(lines, static_cast<std::size_t>(last));
}

std::vector<std::string> statement_reads(PyObject* helpers, const std::string& statement) {
  std::vector<std::string> names;
  // reads returns, sorted, the names loaded in the statement's own scope, the names loaded in
  // nested scopes that the text never binds, and augmented targets. Example: "x = x + 1" reads x;
  // "f = lambda y: y + z" reads only z.
  owned_t list = call(helpers, "reads", {text_object(statement).release()});
  const Py_ssize_t n = list ? python::PyList_Size(list.get()) : 0;
  for (Py_ssize_t i = 0; i < n; ++i) {
    std::string name;
    // Items that cannot be read as text are skipped.
    if (utf8_text(python::PyList_GetItem(list.get(), i), name, "surrogateescape")) names.push_back(std::move(name));
  }
  if (python::PyErr_Occurred() != nullptr) python::PyErr_Clear();
  return names;
}

bool replace_names(PyObject* helpers, const std::string& statement,
                   const std::vector<std::pair<std::string, std::string>>& replace, std::string& out,
                   std::string& blocked) {
  blocked.clear();
  if (replace.empty()) {
    out = statement;
    return true;
  }
  owned_t pairs(python::PyList_New(0));
  // Builds a list of (name, with) tuples; any failure drops the list, so no call is made and false
  // returns with `blocked` empty.
  for (const auto& [name, with] : replace) {
    if (!pairs) break;
    owned_t a = text_object(name);
    owned_t b = text_object(with);
    owned_t pair(a && b ? python::PyTuple_New(2) : nullptr);
    if (!pair) {
      pairs.reset();
      break;
    }
    python::PyTuple_SetItem(pair.get(), 0, a.release());
    python::PyTuple_SetItem(pair.get(), 1, b.release());
    if (python::PyList_Append(pairs.get(), pair.get()) != 0) pairs.reset();
  }
  // replace gives (None, name) when a mapped name is bound anywhere, read in a nested scope, spans
  // several lines, or its bytes differ at its position. Otherwise it edits each line right to
  // left, so earlier byte offsets stay valid.
  owned_t result = pairs ? call(helpers, "replace", {text_object(statement).release(), pairs.release()}) : nullptr;
  if (python::PyErr_Occurred() != nullptr) python::PyErr_Clear();
  if (!result || python::PyTuple_Size(result.get()) != 2) {
    if (python::PyErr_Occurred() != nullptr) python::PyErr_Clear();
    return false;
  }
  PyObject* text = python::PyTuple_GetItem(result.get(), 0);
  PyObject* name = python::PyTuple_GetItem(result.get(), 1);
  // When the text was not returned, the second item names the name that blocked the rewrite.
  if (utf8_text(text, out, "surrogateescape")) return true;
  utf8_text(name, blocked, "surrogateescape");
  if (python::PyErr_Occurred() != nullptr) python::PyErr_Clear();
  return false;
}

}  // namespace python
