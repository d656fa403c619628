#include "desktop/WaylandIdleInhibit.h"

#include "idle-inhibit-unstable-v1-client-protocol.h"

#include <QGuiApplication>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>
#include <wayland-client.h>

#include <cstring>

namespace {

// The compositor's idle-inhibit manager, looked up once on Qt's own
// connection. The look-up runs on an event queue of its own, so that it never
// dispatches events Qt's reader waits for.
struct TIdleManager
{
    wl_display *Display = nullptr;
    zwp_idle_inhibit_manager_v1 *Manager = nullptr;
};

void AnnounceGlobal(void *data, wl_registry *registry, std::uint32_t name, const char *interface,
                    std::uint32_t /*version*/)
{
    auto *found = static_cast<TIdleManager *>(data);
    if (!found->Manager && std::strcmp(interface, zwp_idle_inhibit_manager_v1_interface.name) == 0)
        found->Manager = static_cast<zwp_idle_inhibit_manager_v1 *>(
            wl_registry_bind(registry, name, &zwp_idle_inhibit_manager_v1_interface, 1));
}

void RemoveGlobal(void *, wl_registry *, std::uint32_t) {}

const wl_registry_listener RegistryListener{AnnounceGlobal, RemoveGlobal};

wl_display *QtDisplay()
{
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return nullptr;
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    return native ? static_cast<wl_display *>(native->nativeResourceForIntegration("wl_display"))
                  : nullptr;
}

const TIdleManager &IdleManager()
{
    static const TIdleManager manager = [] {
        TIdleManager found;
        found.Display = QtDisplay();
        if (!found.Display)
            return found;
        wl_event_queue *queue = wl_display_create_queue(found.Display);
        auto *display = static_cast<wl_display *>(wl_proxy_create_wrapper(found.Display));
        wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(display), queue);
        wl_registry *registry = wl_display_get_registry(display);
        wl_proxy_wrapper_destroy(display);
        wl_registry_add_listener(registry, &RegistryListener, &found);
        wl_display_roundtrip_queue(found.Display, queue);
        // The manager stays for the program's life; the registry and the
        // queue were needed for the look-up only. The manager sends no events.
        wl_registry_destroy(registry);
        if (found.Manager)
            wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(found.Manager), nullptr);
        wl_event_queue_destroy(queue);
        return found;
    }();
    return manager;
}

} // namespace

TWaylandIdleInhibit::~TWaylandIdleInhibit()
{
    Release();
}

bool TWaylandIdleInhibit::Offered()
{
    return IdleManager().Manager != nullptr;
}

bool TWaylandIdleInhibit::Hold(QWindow *window)
{
    Release();
    const TIdleManager &manager = IdleManager();
    if (!manager.Manager || !window)
        return false;
    auto *surface = static_cast<wl_surface *>(
        QGuiApplication::platformNativeInterface()->nativeResourceForWindow("surface", window));
    if (!surface)
        return false;
    FInhibitor = zwp_idle_inhibit_manager_v1_create_inhibitor(manager.Manager, surface);
    wl_display_flush(manager.Display);
    return FInhibitor != nullptr;
}

void TWaylandIdleInhibit::Release()
{
    if (!FInhibitor)
        return;
    zwp_idle_inhibitor_v1_destroy(static_cast<zwp_idle_inhibitor_v1 *>(FInhibitor));
    FInhibitor = nullptr;
    wl_display_flush(IdleManager().Display);
}
