# Benchmarks of the view area.
