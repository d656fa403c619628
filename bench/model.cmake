# Series scan and picture-name test.
vuridev_add_bench(bench_model model/BenchScan.cpp)
target_link_libraries(bench_model PRIVATE vuridev_model)
