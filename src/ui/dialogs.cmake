# Options, help and program information dialogs; added to vuridev_ui.
