# Benchmarks of the thumbnail strip.
vuridev_add_bench(bench_thumbnails thumbnails/BenchThumbnails.cpp)
target_link_libraries(bench_thumbnails PRIVATE vuridev_view Qt6::Widgets)
