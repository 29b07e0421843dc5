// The chunked transfer coding (RFC 9112 §7.1), taken apart with
// strict framing and with every byte that is not body counted: the chunk-size
// lines (extensions included) and line ends against one allowance, the
// trailer section against another. Nothing but the body is kept, so the
// memory it takes is the body handed out and a few counters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace dravenlok::wininet {

class ChunkedDecoder {
public:
    enum class Result {
        More,              // everything taken; the body goes on
        Done,              // the last chunk and the trailer section are in
        Invalid,           // framing that is not chunked coding
        FramingTooLarge,   // chunk-size lines and line ends past their allowance
        TrailersTooLarge,  // the trailer section past its allowance
    };

    // framingBudget: bytes of chunk-size lines (extensions included) and of
    // the line ends after chunk data; trailerBudget: bytes of the trailer
    // section, its closing empty line included; trailerLineLimit: the longest
    // single trailer line, counted up to its LF.
    ChunkedDecoder(std::size_t framingBudget, std::size_t trailerBudget,
                   std::size_t trailerLineLimit) noexcept
        : m_framingLeft(framingBudget), m_trailerLeft(trailerBudget), m_trailerLineLimit(trailerLineLimit)
    {
    }

    // Takes the next bytes of the coded body and appends the chunk data among
    // them to `body`. Once Done, further bytes are not looked at; after a
    // failure the decoder stays failed.
    [[nodiscard]] Result Feed(std::string_view raw, std::string& body);

    [[nodiscard]] bool Finished() const noexcept { return m_state == State::Done; }

private:
    enum class State {
        Size,         // hex digits of the chunk size
        AfterSize,    // optional whitespace, then ';' or the line end
        Extension,    // chunk extensions: anything up to the line end
        SizeLf,       // LF after the CR of the size line
        Data,         // chunk data
        DataEnd,      // CR LF (or a bare LF) after the chunk data
        DataLf,       // LF after that CR
        TrailerStart, // a trailer line, or the empty line that ends the body
        Trailer,      // inside a trailer line
        TrailerLf,    // LF after the CR of a trailer line
        EndLf,        // LF after the CR of the closing empty line
        Done,
        Failed,
    };

    Result Fail(Result why) noexcept;
    [[nodiscard]] Result CountFraming() noexcept;
    [[nodiscard]] Result CountTrailer() noexcept;
    void EndOfSizeLine() noexcept;

    State m_state = State::Size;
    Result m_failure = Result::Invalid;
    std::uint64_t m_size = 0;      // the chunk size being read, then the data still due
    std::size_t m_digits = 0;
    std::size_t m_framingLeft;
    std::size_t m_trailerLeft;
    std::size_t m_trailerLineLimit;
    std::size_t m_trailerLine = 0;  // bytes of the current trailer line
};

}  // namespace dravenlok::wininet
