#pragma once
// A command the input box recorded, with the objects it was typed against,
// and the text rules the workspace script applies to it: which name a
// command assigns, the statement the script writes of it, the names that
// statement reads, and the statement with some of those names replaced.
// The Python-side work (parsing, positions) runs in a small helper namespace
// compiled once per interpreter; the caller holds the interpreter lock for
// every function that takes `helpers`.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/python/capi.h"

namespace python {

struct recorded_command_t {
  std::string text;  // as typed, without the blanks around it
  // Each name the written statement reads that held a container, series or
  // mesh before the command ran, with that object's id64.
  std::vector<std::pair<std::string, std::uint64_t>> reads;
  // The id64 of the container, series or mesh the leading name held after
  // the run; 0 for anything else.
  std::uint64_t made = 0;
};

enum class assigns_t { none, plain, augmented };

// How `command` assigns `name`: it begins with the name, then optional
// blanks, then "=" (not "==") or one of the augmented operators ("+=",
// "//=", "<<=", ...); "<=", ">=" and "!=" do not assign, nor does a longer
// name that begins with `name`.
assigns_t assignment_of(std::string_view command, std::string_view name);

// The identifier `command` begins with when the command assigns it (plain or
// augmented); empty otherwise.
std::string leading_name(std::string_view command);

// The lines of a command, whatever line ends it was typed with.
std::vector<std::string> command_lines(std::string_view command);

// The id64 of a module Container, TimeSeries or Mesh; 0 for anything else.
std::uint64_t module_object_id(PyObject* object);

// The helper namespace (a new reference), or null with the error cleared.
PyObject* make_statement_helpers();

// The statement the workspace script writes of `command`: its first
// statement, with the statements after it on its last line, its lines joined
// by "\n". Without `helpers`, or when the command does not parse, the whole
// command's lines, with the parser's message in `error`.
std::string written_statement(PyObject* helpers, std::string_view command, std::string& error);

// The names `statement` reads: names loaded in its own scope, names loaded
// in a nested scope (a comprehension, a lambda) that no nested scope of it
// binds, and the target of an augmented assignment. Empty when it does not
// parse.
std::vector<std::string> statement_reads(PyObject* helpers, const std::string& statement);

// `statement` with every load of a name of `replace` in the statement's own
// scope replaced, by position, with its replacement; attributes, keyword
// names, strings and comments stay. False, with the name in `blocked`, when a
// name cannot be replaced so: the statement binds it itself (a comprehension
// or loop target, a lambda argument, ":=") or reads it in a nested scope, or
// its text is not found where the parser puts it. False with `blocked` empty
// when the statement does not parse.
bool replace_names(PyObject* helpers, const std::string& statement,
                   const std::vector<std::pair<std::string, std::string>>& replace, std::string& out,
                   std::string& blocked);

}  // namespace python
