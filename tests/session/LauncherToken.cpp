/*
 * Plays the launcher's part in the xdg-activation protocol. The registry callback binds the
 * activation object and the token callback stores the answer, both in the TLauncher handed over as
 * listener data, so that one must outlive the connection's event handling.
 */
#include "LauncherToken.h"

#include "xdg-activation-v1-client-protocol.h"

#include <wayland-client.h>

#include <cstring>

namespace {

struct TLauncher
{
    xdg_activation_v1 *Activation = nullptr;
    QByteArray Token;
};

void AnnounceGlobal(void *data, wl_registry *registry, std::uint32_t name, const char *interface,
                    std::uint32_t /*version*/)
{
    auto *launcher = static_cast<TLauncher *>(data);
    if (std::strcmp(interface, xdg_activation_v1_interface.name) == 0)
        launcher->Activation = static_cast<xdg_activation_v1 *>(
            wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
}

// Needed although it does nothing: libwayland aborts on an event whose handler is null.
void RemoveGlobal(void *, wl_registry *, std::uint32_t) {}

const wl_registry_listener RegistryListener{AnnounceGlobal, RemoveGlobal};

void TokenDone(void *data, xdg_activation_token_v1 *, const char *token)
{
    static_cast<TLauncher *>(data)->Token = token;
}

const xdg_activation_token_v1_listener TokenListener{TokenDone};

} // namespace

QByteArray LauncherActivationToken()
{
    wl_display *display = wl_display_connect(nullptr);
    if (!display)
        return {};
    TLauncher launcher;
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &RegistryListener, &launcher);
    // Returns once the compositor has answered, so the globals are announced by then and a null
    // Activation means the protocol is lacking.
    wl_display_roundtrip(display);
    if (launcher.Activation) {
        xdg_activation_token_v1 *token =
            xdg_activation_v1_get_activation_token(launcher.Activation);
        xdg_activation_token_v1_add_listener(token, &TokenListener, &launcher);
        xdg_activation_token_v1_commit(token);
        // One roundtrip need not bring the token; a connection error ends the wait with an empty
        // one.
        while (launcher.Token.isEmpty() && wl_display_roundtrip(display) >= 0) {
        }
        xdg_activation_token_v1_destroy(token);
        xdg_activation_v1_destroy(launcher.Activation);
    }
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return launcher.Token;
}
