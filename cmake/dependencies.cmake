# Every outside library the deliverables use, found once here.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(fmt REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(tsl-robin-map REQUIRED)
find_package(ZLIB REQUIRED)
find_package(CURL REQUIRED)
find_package(LibArchive REQUIRED)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(PUGIXML REQUIRED IMPORTED_TARGET pugixml)
pkg_check_modules(MATIO REQUIRED IMPORTED_TARGET matio)
find_package(HDF5 REQUIRED COMPONENTS C CXX)

# Debian's python3.11 through the project's .venv; the module and trenka only
# need the headers: libpython is loaded at run time, never linked.
set(OMBRIX_VENV ${CMAKE_SOURCE_DIR}/.venv)
if(NOT Python3_EXECUTABLE AND EXISTS ${OMBRIX_VENV}/bin/python)
  set(Python3_EXECUTABLE ${OMBRIX_VENV}/bin/python)
endif()
find_package(Python3 3.11 EXACT REQUIRED COMPONENTS Interpreter Development.Module)
# Tests that drive the data layer without an outside interpreter embed one.
if(OMBRIX_TESTS)
  find_package(Python3 3.11 EXACT COMPONENTS Development.Embed)
endif()

# Arrow and Parquet come from the pyarrow wheel in .venv: its libraries and headers.
execute_process(
  COMMAND ${Python3_EXECUTABLE} -c "import pyarrow; print(pyarrow.get_include()); print(pyarrow.get_library_dirs()[0])"
  OUTPUT_VARIABLE _pyarrow_out RESULT_VARIABLE _pyarrow_rc OUTPUT_STRIP_TRAILING_WHITESPACE
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
if(NOT _pyarrow_rc EQUAL 0)
  message(FATAL_ERROR "pyarrow is not importable from ${Python3_EXECUTABLE}: run scripts/setup.sh")
endif()
string(REPLACE "\n" ";" _pyarrow_out "${_pyarrow_out}")
list(GET _pyarrow_out 0 PYARROW_INCLUDE)
list(GET _pyarrow_out 1 PYARROW_LIBDIR)
file(GLOB _arrow_so ${PYARROW_LIBDIR}/libarrow.so.[0-9]*)
file(GLOB _parquet_so ${PYARROW_LIBDIR}/libparquet.so.[0-9]*)
list(FILTER _arrow_so EXCLUDE REGEX "\\.so\\.[0-9]+\\.")
list(FILTER _parquet_so EXCLUDE REGEX "\\.so\\.[0-9]+\\.")
if(NOT _arrow_so OR NOT _parquet_so)
  message(FATAL_ERROR "no libarrow/libparquet in ${PYARROW_LIBDIR}")
endif()
add_library(arrow_shared SHARED IMPORTED GLOBAL)
set_target_properties(arrow_shared PROPERTIES
  IMPORTED_LOCATION ${_arrow_so} INTERFACE_INCLUDE_DIRECTORIES ${PYARROW_INCLUDE})
add_library(parquet_shared SHARED IMPORTED GLOBAL)
set_target_properties(parquet_shared PROPERTIES
  IMPORTED_LOCATION ${_parquet_so} INTERFACE_INCLUDE_DIRECTORIES ${PYARROW_INCLUDE}
  INTERFACE_LINK_LIBRARIES arrow_shared)
set(OMBRIX_ARROW_RPATH ${PYARROW_LIBDIR})

if(OMBRIX_TESTS)
  find_package(GTest REQUIRED)
endif()
find_package(benchmark QUIET)

# The window library: Debian's Dear ImGui 1.86 (static, with the GLFW and
# OpenGL3 back ends and the FreeType builder) over stb, GLFW 3.3, Mesa's
# OpenGL, FreeType, and cairo with its FreeType font face.
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
find_package(glfw3 3.3 REQUIRED)
set(OpenGL_GL_PREFERENCE GLVND)
find_package(OpenGL REQUIRED COMPONENTS OpenGL)
find_package(Freetype REQUIRED)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo cairo-ft)
