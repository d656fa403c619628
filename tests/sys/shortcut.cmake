# Shortcut tests; added to test_sys.
