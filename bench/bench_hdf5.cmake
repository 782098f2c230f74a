target_link_libraries(bench_hdf5 PRIVATE morvit_data Python3::Python)
