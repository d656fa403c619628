# Transition engine and effect tests; added to test_view.
target_sources(test_view PRIVATE
  TestEffects.cpp
  TestEffectsKernels.cpp
  TestTransitionEngine.cpp
  TransitionFakes.h
)
