#include "platform/wininet/internal/chunked.h"

#include <algorithm>

#include "platform/win32/ascii.h"

namespace dravenlok::wininet {

namespace {

// A chunk size has at most 16 hex digits and fits a signed 64-bit count:
// libcurl, which follows the same stream to find its end, rejects more, so
// both agree on every size they accept.
constexpr std::size_t kMaxSizeDigits = 16;
constexpr std::uint64_t kMaxChunkSize = 0x7FFFFFFFFFFFFFFF;

}  // namespace

ChunkedDecoder::Result ChunkedDecoder::Fail(Result why) noexcept
{
    m_state = State::Failed;
    m_failure = why;
    return why;
}

ChunkedDecoder::Result ChunkedDecoder::CountFraming() noexcept
{
    if (m_framingLeft == 0) {
        return Fail(Result::FramingTooLarge);
    }
    --m_framingLeft;
    return Result::More;
}

ChunkedDecoder::Result ChunkedDecoder::CountTrailer() noexcept
{
    if (m_trailerLeft == 0) {
        return Fail(Result::TrailersTooLarge);
    }
    --m_trailerLeft;
    return Result::More;
}

void ChunkedDecoder::EndOfSizeLine() noexcept
{
    m_state = m_size == 0 ? State::TrailerStart : State::Data;
}

ChunkedDecoder::Result ChunkedDecoder::Feed(std::string_view raw, std::string& body)
{
    std::size_t pos = 0;
    while (pos < raw.size()) {
        if (m_state == State::Done) {
            return Result::Done;  // what follows the body is not ours to read
        }
        if (m_state == State::Failed) {
            return m_failure;
        }
        if (m_state == State::Data) {
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(m_size, raw.size() - pos));
            body.append(raw.data() + pos, n);
            pos += n;
            m_size -= n;
            if (m_size == 0) {
                m_state = State::DataEnd;
            }
            continue;
        }

        const char c = raw[pos++];
        const bool trailer = m_state == State::TrailerStart || m_state == State::Trailer ||
                             m_state == State::TrailerLf || m_state == State::EndLf;
        if (const Result counted = trailer ? CountTrailer() : CountFraming();
            counted != Result::More) {
            return counted;
        }
        switch (m_state) {
        case State::Size:
            if (const int digit = ascii::HexValue(c); digit >= 0) {
                if (++m_digits > kMaxSizeDigits) {
                    return Fail(Result::Invalid);
                }
                m_size = m_size * 16 + static_cast<unsigned>(digit);
                break;
            }
            if (m_digits == 0 || m_size > kMaxChunkSize) {
                return Fail(Result::Invalid);
            }
            m_state = State::AfterSize;
            [[fallthrough]];
        case State::AfterSize:
            // Whitespace before the extensions (RFC 9112 §7.1.1, BWS).
            if (ascii::IsBlank(c)) {
                break;
            }
            if (c == ';') {
                m_state = State::Extension;
            } else if (c == '\r') {
                m_state = State::SizeLf;
            } else if (c == '\n') {
                EndOfSizeLine();
            } else {
                return Fail(Result::Invalid);
            }
            break;
        case State::Extension:
            // Extensions are not interpreted; only their length counts.
            if (c == '\r') {
                m_state = State::SizeLf;
            } else if (c == '\n') {
                EndOfSizeLine();
            }
            break;
        case State::SizeLf:
            if (c != '\n') {
                return Fail(Result::Invalid);
            }
            EndOfSizeLine();
            break;
        case State::DataEnd:
            // CR LF after the data; a bare LF is taken as a line end too.
            if (c == '\r') {
                m_state = State::DataLf;
            } else if (c == '\n') {
                m_state = State::Size;
                m_size = 0;
                m_digits = 0;
            } else {
                return Fail(Result::Invalid);
            }
            break;
        case State::DataLf:
            if (c != '\n') {
                return Fail(Result::Invalid);
            }
            m_state = State::Size;
            m_size = 0;
            m_digits = 0;
            break;
        case State::TrailerStart:
            if (c == '\r') {
                m_state = State::EndLf;
            } else if (c == '\n') {
                m_state = State::Done;
            } else {
                m_state = State::Trailer;
                m_trailerLine = 1;
            }
            break;
        case State::Trailer:
            if (++m_trailerLine > m_trailerLineLimit) {
                return Fail(Result::TrailersTooLarge);
            }
            if (c == '\r') {
                m_state = State::TrailerLf;
            } else if (c == '\n') {
                m_state = State::TrailerStart;
            }
            break;
        case State::TrailerLf:
            if (c != '\n') {
                return Fail(Result::Invalid);
            }
            m_state = State::TrailerStart;
            break;
        case State::EndLf:
            if (c != '\n') {
                return Fail(Result::Invalid);
            }
            m_state = State::Done;
            break;
        case State::Data:
        case State::Done:
        case State::Failed:
            break;  // handled before the byte was taken
        }
    }
    if (m_state == State::Failed) {
        return m_failure;
    }
    return m_state == State::Done ? Result::Done : Result::More;
}

}  // namespace dravenlok::wininet
