# Benchmarks of the transition area.
vuridev_add_bench(bench_transition transition/BenchTransition.cpp)
target_link_libraries(bench_transition PRIVATE vuridev_view Qt6::Widgets)
