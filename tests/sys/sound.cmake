# Sound tests; added to test_sys.
