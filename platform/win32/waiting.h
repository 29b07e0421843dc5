// The one seam between a wait on the network and the user interface. The
// program runs every probe on its one user-interface thread; while the
// internet layer waits there for longer than a moment it lends the user
// interface short turns through this seam, so the window repaints, answers
// the window manager and shows that it is busy, and the user can cancel the
// wait. The ui layer fills the seam, the internet layer calls it; neither
// sees the other (no Qt, no curl here).
#pragma once

#include <chrono>

namespace dravenlok::waiting {

// What the user interface answers after its turn.
enum class Answer {
    Continue,
    Cancel,  // the waiting call fails with ERROR_INTERNET_OPERATION_CANCELLED
};

enum class Phase {
    Turn,   // a turn during a wait
    Ended,  // the wait that had turns is over (once, after its last turn)
};

// The user interface's turn. It runs on the thread that waits and must not
// start anything that waits on the network itself.
using TurnFunction = Answer (*)(Phase phase) noexcept;

// Installs `turn` (null: no turns) and answers the one it replaces.
TurnFunction SetTurnFunction(TurnFunction turn) noexcept;

// A wait gives its first turn once it has lasted this long, then one at
// least this often: short waits cost nothing, long ones stay responsive.
inline constexpr std::chrono::milliseconds kFirstTurnAfter{100};
inline constexpr std::chrono::milliseconds kTurnEvery{50};

// One wait of the internet layer, from construction to destruction. The
// waiter polls for at most TimeToTurn() at a time and calls TakeTurn()
// after each poll.
class Wait {
public:
    Wait() noexcept;
    ~Wait();
    Wait(const Wait&) = delete;
    Wait& operator=(const Wait&) = delete;

    // Milliseconds until the next turn is due (0 when due now); `limit`
    // when there is no turn to give or it is further away.
    [[nodiscard]] int TimeToTurn(int limit) const noexcept;

    // Gives the turn when it is due. True when the user asked to cancel.
    [[nodiscard]] bool TakeTurn() noexcept;

    // Sleeps for `duration` (a back-off between two attempts), in slices
    // with turns. True when the user asked to cancel; the sleep ends then.
    [[nodiscard]] bool Pause(std::chrono::milliseconds duration) noexcept;

private:
    using Clock = std::chrono::steady_clock;
    TurnFunction m_turn;
    Clock::time_point m_nextTurn;
    bool m_hadTurn = false;
};

}  // namespace dravenlok::waiting
