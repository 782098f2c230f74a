target_link_libraries(bench_csv_load PRIVATE morvit_data Python3::Python)
