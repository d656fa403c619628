# Wave sound and the media channel; added to vuridev_sys.
