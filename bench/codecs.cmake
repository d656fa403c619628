# Benchmarks of the codecs area.
vuridev_add_bench(bench_codecs codecs/BenchLoadAndFit.cpp)
target_include_directories(bench_codecs PRIVATE ${PROJECT_SOURCE_DIR}/tools/vuridev-decode)
target_link_libraries(bench_codecs PRIVATE vuridev_view JPEG::JPEG)
