# Reader and codec tests; added to test_view.
