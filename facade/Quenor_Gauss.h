// Namespace Quenor_Gauss: reduction of observations to the Gauss plane.
#pragma once
