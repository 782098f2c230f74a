target_link_libraries(bench_mat PRIVATE morvit_data Python3::Python)
