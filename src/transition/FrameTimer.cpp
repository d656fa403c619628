/*
 * Wraps a QTimer as the engine's frame timer: each timeout calls the stored handler while the
 * event loop runs.
 */
#include "transition/FrameTimer.h"

#include <QTimer>

namespace {

class TPreciseFrameTimer : public ITransitionTimer
{
public:
    TPreciseFrameTimer()
    {
        FTimer.setTimerType(Qt::PreciseTimer);
        FTimer.setInterval(1);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            // Calling an empty std::function would throw, so a timeout without a handler does
            // nothing, as after SetHandler(nullptr).
            if (FHandler)
                FHandler();
        });
    }
    void SetHandler(std::function<void()> handler) override { FHandler = std::move(handler); }
    void Start() override { FTimer.start(); }
    void Stop() override { FTimer.stop(); }
    bool IsActive() const override { return FTimer.isActive(); }

private:
    QTimer FTimer;
    std::function<void()> FHandler;
};

} // namespace

std::unique_ptr<ITransitionTimer> CreatePreciseFrameTimer()
{
    return std::make_unique<TPreciseFrameTimer>();
}
