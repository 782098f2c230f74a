target_link_libraries(bench_hdf5_read PRIVATE morvit_data Python3::Python)
