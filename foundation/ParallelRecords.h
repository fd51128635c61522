// Result records formed each by itself (the accuracy of a point, of an observation, of a point pair): on the
// library's threads once there are enough of them, on the calling thread otherwise. A record reads only
// what the adjustment left (cofactors, residuals, coordinates) and writes only its own slot, so the figures
// are those of one thread to the last bit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/ParallelErrors.h"
#include "foundation/ParallelThresholds.h"
#include "foundation/Resources.h"

namespace Quenor_Engine {

/// Threads for `count` independent records: 1 below ParallelThresholds::kRecords (scaled), the library's
/// thread count from there on.
inline int RecordThreads(std::size_t count) {
    return static_cast<double>(count) >= ParallelThresholds::Scaled(ParallelThresholds::kRecords) ? Resources::ThreadCount() : 1;
}

/// make(i) for i = 0 … count−1; `records` (when given) is the number of records the pieces hold together, for
/// the threshold (pieces of many records each). On one thread a plain loop; on several each record is a ParallelErrors::Run,
/// and the first exception any record throws is thrown again here, after the region, as on one thread (the
/// records not yet begun are skipped).
template <class Make>
void ForEachRecord(std::size_t count, const Make& make, std::size_t records = 0) {
    const int threads = RecordThreads(records > 0 ? records : count);
    if (threads <= 1) {
        for (std::size_t i = 0; i < count; ++i) make(i);
        return;
    }
    ParallelErrors errors;
    const std::int64_t n = static_cast<std::int64_t>(count);
#pragma omp parallel for schedule(dynamic, 64) num_threads(threads)
    for (std::int64_t i = 0; i < n; ++i) errors.Run([&] { make(static_cast<std::size_t>(i)); });
    errors.Rethrow();
}

}  // namespace Quenor_Engine
