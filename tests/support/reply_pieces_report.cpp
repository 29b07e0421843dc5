// Built into every test executable: when the loopback servers cut their
// replies into pieces, a failing test names the seed, so that the same cuts
// can be made again (DRAVENLOK_REPLY_SEED).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "tests/support/loopback_server.h"

namespace {

class ReplyPiecesReport : public ::testing::EmptyTestEventListener {
public:
    void OnTestEnd(const ::testing::TestInfo& test) override
    {
        if (!test.result()->Failed()) {
            return;
        }
        try {
            const auto pieces = dravenlok::testing::ReplyPiecesFromEnvironment();
            if (pieces.on) {
                std::printf("[ PIECES   ] replies were cut into pieces with seed %llu; to cut them "
                            "the same way: DRAVENLOK_REPLY_PIECES=1 DRAVENLOK_REPLY_SEED=%llu\n",
                            static_cast<unsigned long long>(pieces.seed),
                            static_cast<unsigned long long>(pieces.seed));
            }
        } catch (const std::invalid_argument& error) {
            std::printf("[ PIECES   ] %s\n", error.what());
        }
        std::fflush(stdout);
    }
};

// Listeners may be added before the test program parses its flags; the
// framework owns and deletes them.
[[maybe_unused]] const bool kRegistered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ReplyPiecesReport);
    return true;
}();

}  // namespace
