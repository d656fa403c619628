# Transition engine and effects; added to vuridev_view.
