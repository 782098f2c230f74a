target_link_libraries(bench_parquet PRIVATE morvit_data Python3::Python)
