// Namespace Quenor_Gauss: reduction of observations to the Gauss plane.
#pragma once

#include "facade/gauss/MeasGaussPrjCorrect.h"
