# Client code of Wayland protocols, made from the protocols' descriptions by
# wayland-scanner, outside the tree of src/ (whose headers the lint checks).
#   vuridev_wayland_protocol(target staging/xdg-activation/xdg-activation-v1.xml)
# adds the protocol's code to target and its header to target's include path.
find_package(PkgConfig REQUIRED)
pkg_check_modules(WAYLAND_CLIENT REQUIRED IMPORTED_TARGET GLOBAL wayland-client)
pkg_get_variable(VURIDEV_WAYLAND_PROTOCOLS wayland-protocols pkgdatadir)
find_program(VURIDEV_WAYLAND_SCANNER wayland-scanner REQUIRED)
set(VURIDEV_WAYLAND_GENERATED ${CMAKE_BINARY_DIR}/generated/wayland)
file(MAKE_DIRECTORY ${VURIDEV_WAYLAND_GENERATED})

function(vuridev_wayland_protocol target description)
  set(xml ${VURIDEV_WAYLAND_PROTOCOLS}/${description})
  get_filename_component(name ${description} NAME_WE)
  set(base ${VURIDEV_WAYLAND_GENERATED}/${name})
  if(NOT TARGET vuridev_wayland_${name})
    add_custom_command(
      OUTPUT ${base}-client-protocol.h ${base}-protocol.c
      COMMAND ${VURIDEV_WAYLAND_SCANNER} client-header ${xml} ${base}-client-protocol.h
      COMMAND ${VURIDEV_WAYLAND_SCANNER} private-code ${xml} ${base}-protocol.c
      DEPENDS ${xml}
      VERBATIM)
    add_custom_target(vuridev_wayland_${name}
      DEPENDS ${base}-client-protocol.h ${base}-protocol.c)
  endif()
  add_dependencies(${target} vuridev_wayland_${name})
  target_sources(${target} PRIVATE ${base}-protocol.c)
  target_include_directories(${target} PRIVATE ${VURIDEV_WAYLAND_GENERATED})
  target_link_libraries(${target} PRIVATE PkgConfig::WAYLAND_CLIENT)
endfunction()
