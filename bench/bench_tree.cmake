target_link_libraries(bench_tree PRIVATE selkar trenka)
target_compile_definitions(bench_tree PRIVATE OMBRIX_BIN_DIR="${OMBRIX_BIN}")
