# Benchmarks of the view area: quarter turns against a plain copy, and the
# repaint of an unchanged fitted picture against a copy of one screen.
vuridev_add_bench(bench_view view/BenchView.cpp)
target_link_libraries(bench_view PRIVATE vuridev_view Qt6::Widgets)
