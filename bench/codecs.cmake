# Benchmarks of the codecs area.
