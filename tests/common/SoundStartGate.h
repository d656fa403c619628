#pragma once

#include "sys/sound/PQSound.h"

#include <condition_variable>
#include <memory>
#include <mutex>

// Holds the start of the sound system on its thread, before GStreamer starts,
// until Open: what runs meanwhile meets a sound system that is slow to start,
// for as long as the test wants. Open it before anything waits for the sound
// system's thread (ShutdownSound does); it opens when it goes.
class TSoundStartGate
{
public:
    TSoundStartGate()
    {
        SetSoundStartDelay([state = FState] {
            std::unique_lock lock(state->Lock);
            state->Changed.wait(lock, [&state] { return state->Open; });
        });
    }
    ~TSoundStartGate()
    {
        Open();
        SetSoundStartDelay({});
    }
    TSoundStartGate(const TSoundStartGate &) = delete;
    TSoundStartGate &operator=(const TSoundStartGate &) = delete;

    void Open()
    {
        {
            std::lock_guard guard(FState->Lock);
            FState->Open = true;
        }
        FState->Changed.notify_all();
    }

private:
    // Shared with the sound system's thread, which may still be leaving the
    // gate when the test is done with it.
    struct TState
    {
        std::mutex Lock;
        std::condition_variable Changed;
        bool Open = false;
    };
    std::shared_ptr<TState> FState = std::make_shared<TState>();
};
