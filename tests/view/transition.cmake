# Transition engine and effect tests; added to test_view.
