# Main window: tree fill, series selection; the start-up script's minimal window.
vuridev_add_bench(bench_mainwindow ui/BenchMainWindow.cpp)
target_link_libraries(bench_mainwindow PRIVATE vuridev_ui JPEG::JPEG)

# Show window: a picture change with and without the picture prepared ahead.
vuridev_add_bench(bench_picturechange ui/BenchPictureChange.cpp)
target_link_libraries(bench_picturechange PRIVATE vuridev_ui JPEG::JPEG)

add_executable(minimal-window ui/MinimalWindow.cpp)
target_link_libraries(minimal-window PRIVATE Qt6::Widgets vuridev_warnings)
