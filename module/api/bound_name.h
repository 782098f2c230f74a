#pragma once
// The attribute a series is bound under on the object that holds it (a
// container's columns, a series' unpacked children). A name the holder's type
// has already, or any special name (__class__, __init__, __len__...), gets the
// first free suffix "_1", "_2"...: bound under the name itself it would hide a
// method, fail against a member or the type, and lose every other series with it.
#include <Python.h>

#include <string>
#include <string_view>

namespace morvit::fn {

// True for a special name and for a name the type defines (methods, members,
// getters).
bool taken_by_the_type(PyTypeObject* type, const std::string& name);

// The attribute for `main_name` on an object of `type` whose instance dict is
// `dict` (null when it has none yet); `renamed` collects "'name' as
// 'attribute'" for the one notice of the holder.
std::string bound_name(PyTypeObject* type, PyObject* dict, std::string_view main_name, std::string& renamed);

}  // namespace morvit::fn
