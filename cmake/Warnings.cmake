# Per-target settings every library, program and test of the project shares.
add_library(vuridev_warnings INTERFACE)
target_compile_features(vuridev_warnings INTERFACE cxx_std_20)
target_compile_options(vuridev_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Werror)
target_compile_definitions(vuridev_warnings INTERFACE
  QT_NO_FOREACH QT_DISABLE_DEPRECATED_BEFORE=0x060400 QT_NO_KEYWORDS)

if(VURIDEV_SANITIZE)
  target_compile_options(vuridev_warnings INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(vuridev_warnings INTERFACE -fsanitize=address,undefined)
endif()
