// Which solver an adjuster uses for its normal equations (the engine's SolverChoice values).
#pragma once

namespace Quenor_Adjust {

/// How the normal equations are solved. The dense inversion gives the stated figures to the last bit and
/// suits small networks; the sparse factorisation suits large ones (thousands of points) and agrees with it
/// to rounding.
enum class MSolverChoice : int {
    /// The dense inversion below 300 unknowns, the sparse factorisation from there on.
    Auto = 0,
    /// Always the dense inversion.
    Dense = 1,
    /// Always the sparse factorisation.
    Sparse = 2,
};

}  // namespace Quenor_Adjust
