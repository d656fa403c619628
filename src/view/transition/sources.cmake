# Transition engine and effects; added to vuridev_view.
target_sources(vuridev_view PRIVATE
  transition/AreaScale.cpp transition/AreaScale.h
  transition/Drawing.cpp transition/Drawing.h
  transition/Effects.cpp transition/Effects.h
  transition/ExtendedEffects.cpp transition/ExtendedEffects.h
  transition/FrameSurface.cpp transition/FrameSurface.h
  transition/FrameTimer.cpp transition/FrameTimer.h
  transition/PanZoom.cpp transition/PanZoom.h
  transition/RandomInt.cpp transition/RandomInt.h
  transition/RowKernels.cpp transition/RowKernels.h
  transition/TransitionEngine.cpp transition/TransitionEngine.h
  transition/TransitionHost.h
  transition/TransitionType.h
)
target_include_directories(vuridev_view PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/transition)
