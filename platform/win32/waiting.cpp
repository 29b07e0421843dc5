#include "platform/win32/waiting.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace dravenlok::waiting {

namespace {
std::atomic<TurnFunction> g_turn{nullptr};
}  // namespace

TurnFunction SetTurnFunction(TurnFunction turn) noexcept
{
    return g_turn.exchange(turn);
}

Wait::Wait() noexcept : m_turn(g_turn.load(std::memory_order_relaxed))
{
    if (m_turn != nullptr) {
        m_nextTurn = Clock::now() + kFirstTurnAfter;
    }
}

Wait::~Wait()
{
    if (m_hadTurn) {
        static_cast<void>(m_turn(Phase::Ended));
    }
}

int Wait::TimeToTurn(int limit) const noexcept
{
    if (m_turn == nullptr) {
        return limit;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(m_nextTurn - Clock::now()).count() + 1;
    return static_cast<int>(std::clamp<long long>(left, 0, limit));
}

bool Wait::TakeTurn() noexcept
{
    if (m_turn == nullptr) {
        return false;
    }
    const auto now = Clock::now();
    if (now < m_nextTurn) {
        return false;
    }
    m_hadTurn = true;
    const bool cancel = m_turn(Phase::Turn) == Answer::Cancel;
    // The cadence counts from the end of the turn: a slow repaint does not
    // make the turns follow each other back to back.
    m_nextTurn = Clock::now() + kTurnEvery;
    return cancel;
}

bool Wait::Pause(std::chrono::milliseconds duration) noexcept
{
    const auto until = Clock::now() + duration;
    for (auto now = Clock::now(); now < until; now = Clock::now()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count() + 1;
        const int limit = static_cast<int>(std::min<long long>(left, 1000));
        std::this_thread::sleep_for(std::chrono::milliseconds(TimeToTurn(limit)));
        if (TakeTurn()) {
            return true;
        }
    }
    return false;
}

}  // namespace dravenlok::waiting
