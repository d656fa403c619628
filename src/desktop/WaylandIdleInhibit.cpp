#include "desktop/WaylandIdleInhibit.h"

#include "idle-inhibit-unstable-v1-client-protocol.h"

#include <QGuiApplication>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>
#include <wayland-client.h>

#include <cstdlib>
#include <cstring>
#include <memory>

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

// The compositor's globals on a connection of the program's own.
struct TOwnGlobals
{
    wl_compositor *Compositor = nullptr;
    zwp_idle_inhibit_manager_v1 *Manager = nullptr;
};

void AnnounceOwnGlobal(void *data, wl_registry *registry, std::uint32_t name, const char *interface,
                       std::uint32_t /*version*/)
{
    auto *found = static_cast<TOwnGlobals *>(data);
    if (!found->Compositor && std::strcmp(interface, wl_compositor_interface.name) == 0)
        found->Compositor = static_cast<wl_compositor *>(
            wl_registry_bind(registry, name, &wl_compositor_interface, 1));
    else if (!found->Manager &&
             std::strcmp(interface, zwp_idle_inhibit_manager_v1_interface.name) == 0)
        found->Manager = static_cast<zwp_idle_inhibit_manager_v1 *>(
            wl_registry_bind(registry, name, &zwp_idle_inhibit_manager_v1_interface, 1));
}

const wl_registry_listener OwnRegistryListener{AnnounceOwnGlobal, RemoveGlobal};

// An X client on a Wayland desktop: XWayland's clients inherit the
// compositor's socket name.
bool ThroughXWayland()
{
    return QGuiApplication::platformName() == QLatin1String("xcb") &&
           (std::getenv("WAYLAND_DISPLAY") || std::getenv("WAYLAND_SOCKET"));
}

} // namespace

// The connection and the objects made on it; the compositor drops the
// inhibitor at the latest when the connection goes.
struct TWaylandIdleInhibit::TOwnConnection
{
    wl_display *Display = nullptr;
    wl_registry *Registry = nullptr;
    TOwnGlobals Globals;
    wl_surface *Surface = nullptr;
    zwp_idle_inhibitor_v1 *Inhibitor = nullptr;
    ~TOwnConnection()
    {
        if (Inhibitor)
            zwp_idle_inhibitor_v1_destroy(Inhibitor);
        if (Surface)
            wl_surface_destroy(Surface);
        if (Globals.Manager)
            zwp_idle_inhibit_manager_v1_destroy(Globals.Manager);
        if (Globals.Compositor)
            wl_compositor_destroy(Globals.Compositor);
        if (Registry)
            wl_registry_destroy(Registry);
        if (Display) {
            wl_display_flush(Display);
            wl_display_disconnect(Display);
        }
    }
};

TWaylandIdleInhibit::TWaylandIdleInhibit() = default;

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
    if (ThroughXWayland())
        return window && HoldOnOwnConnection();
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

bool TWaylandIdleInhibit::HoldOnOwnConnection()
{
    auto own = std::make_unique<TOwnConnection>();
    own->Display = wl_display_connect(nullptr);
    if (!own->Display)
        return false;
    own->Registry = wl_display_get_registry(own->Display);
    wl_registry_add_listener(own->Registry, &OwnRegistryListener, &own->Globals);
    if (wl_display_roundtrip(own->Display) < 0 || !own->Globals.Compositor || !own->Globals.Manager)
        return false;
    // A surface without a role is never shown; compositors that hold
    // inhibitors per window take one without a window as visible.
    own->Surface = wl_compositor_create_surface(own->Globals.Compositor);
    own->Inhibitor =
        zwp_idle_inhibit_manager_v1_create_inhibitor(own->Globals.Manager, own->Surface);
    if (wl_display_roundtrip(own->Display) < 0)
        return false;
    FInhibitor = own->Inhibitor;
    FOwn = std::move(own);
    return true;
}

void TWaylandIdleInhibit::Release()
{
    if (FOwn) {
        FOwn.reset();
        FInhibitor = nullptr;
        return;
    }
    if (!FInhibitor)
        return;
    zwp_idle_inhibitor_v1_destroy(static_cast<zwp_idle_inhibitor_v1 *>(FInhibitor));
    FInhibitor = nullptr;
    wl_display_flush(IdleManager().Display);
}
