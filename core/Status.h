// Status: what a core operation that can fail reports to its caller.
//
// The core shows nothing. An operation returns a Status naming the failure (with the
// line number or limit that the message needs); MessageText turns it into the text
// that the window and the command-line tool show.
#pragma once

#include <cstdint>

enum class StatusCode {
    Ok,
    OpenFailed,        // the file could not be opened (read or write)
    NotANumber,        // text that is not a number, at line()
    NumberTooLarge,    // a number beyond the range of a double, at line()
    TooMuchData,       // more values or pairs than limit()
    NoData,            // a data file without a single number
    CountFailed,       // counting into bins failed
    LimitReached,      // the fit did not converge before the iteration limit
    Diverged,          // the fit ended with a parameter that is not finite
    WriteFailed,       // writing, closing or replacing the result file failed
    CountsNotWhole,    // the Poisson fit needs every y a whole number >= 0
    SamplesOnly,       // the unbinned fit needs raw samples, not counted pairs
    SamplesAllEqual,   // the unbinned fit needs samples that are not all equal
    Stalled,           // a likelihood fit found no step that lowers its objective, away
                       // from any optimum (its gradient is not small)
    NoPeak,            // a likelihood fit ended on a curve without a peak inside the data
    BinsWithoutEdges,  // the bin-integrated model needs a histogram of raw samples
    LeastSquaresOnly,  // a sloped baseline and weights are for least squares at points
    HeightNotHeld,     // the unbinned fit cannot hold a, which is not its parameter
};

class Status {
public:
    Status() = default;
    static Status Ok() { return Status(); }
    static Status Error(StatusCode code) { return Status(code, 0); }
    static Status AtLine(StatusCode code, std::int64_t line) { return Status(code, line); }
    static Status TooMuch(int limit) { return Status(StatusCode::TooMuchData, limit); }

    bool ok() const { return m_code == StatusCode::Ok; }
    StatusCode code() const { return m_code; }
    // The line number for NotANumber and NumberTooLarge, in 64 bits: a file can hold
    // more than 2^31 lines.
    std::int64_t line() const { return m_number; }
    // The limit for TooMuchData.
    int limit() const { return static_cast<int>(m_number); }

    bool operator==(const Status& other) const
    {
        return m_code == other.m_code && m_number == other.m_number;
    }
    bool operator!=(const Status& other) const { return !(*this == other); }

private:
    Status(StatusCode code, std::int64_t number) : m_code(code), m_number(number) {}

    StatusCode m_code = StatusCode::Ok;
    std::int64_t m_number = 0;
};
