#pragma once

#include <QByteArray>

// Asks the Wayland compositor for an activation token, as a launcher does
// before it starts a program, on a connection of its own. Empty where the
// session is no Wayland session or the compositor lacks the protocol.
QByteArray LauncherActivationToken();
