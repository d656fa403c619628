# Decoders of the picture reader; added to vuridev_view.
