# Benchmarks of the transition area.
