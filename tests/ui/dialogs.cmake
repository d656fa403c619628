# Dialog tests; added to test_ui.
