# Desktop shortcut creation; added to vuridev_sys.
