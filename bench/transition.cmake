# Benchmarks of the transition area: whole transitions on the picture view,
# over the sample pictures the build draws.
vuridev_add_bench(bench_transition transition/BenchTransition.cpp)
target_link_libraries(bench_transition PRIVATE vuridev_view Qt6::Widgets)
target_compile_definitions(bench_transition
  PRIVATE VURIDEV_SAMPLE_FOLDER="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/Bilder")
add_dependencies(bench_transition samples)
