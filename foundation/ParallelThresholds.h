// Sizes from which the sparse path's pieces share their work among threads. Below them one thread is
// faster (the threads' start and their own arrays cost more than they save). Every piece gives the same
// bits on any number of threads; tests lower the sizes (SetScale) so that small networks take the
// parallel paths and can be compared with one thread.
#pragma once

namespace Quenor_Engine::ParallelThresholds {

/// Combined observations (times searches) from which the closures' searches run on several threads.
constexpr double kClosureObservations = 100000.0;
/// Multiply-adds of the selected inversion (over the factor's panels) from which its subtrees run as
/// tasks.
constexpr double kSelectedInversionWork = 1.5e7;
/// Multiply-adds of the factorisation from which independent subtrees are factorised on several threads.
constexpr double kFactorWork = 4e6;
/// Multiply-adds of a subtree of the factor's panels from which it is a task of its own, and of one share
/// of a large panel's rows (some 50 µs on one core) when its work is split among threads.
constexpr double kSubtreeWork = 1e6;
constexpr double kPanelShareWork = 2.5e5;
/// Result records (the accuracy of points, observations, point pairs; the per-observation and per-point
/// stages of the adjusters) from which they are formed on several threads.
constexpr double kRecords = 4000.0;

/// Factor applied to every size above (1 as tuned; a test sets a small one). Not meant to change while
/// a computation runs.
void SetScale(double scale);
double Scale();
/// size · Scale().
inline double Scaled(double size) { return size * Scale(); }

}  // namespace Quenor_Engine::ParallelThresholds
