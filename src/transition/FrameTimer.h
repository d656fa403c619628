#pragma once

#include <functional>
#include <memory>

// The engine's periodic frame timer. Events arrive through the user-interface
// thread's event loop and call the handler set with SetHandler.
class ITransitionTimer
{
public:
    virtual ~ITransitionTimer() = default;
    virtual void SetHandler(std::function<void()> handler) = 0;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual bool IsActive() const = 0;
};

// A 1 ms precise QTimer.
std::unique_ptr<ITransitionTimer> CreatePreciseFrameTimer();
