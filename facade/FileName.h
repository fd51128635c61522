// File names for the report writers: a host string becomes the operating system's own encoding of the
// name (UTF-8 on this platform), never the code page of the texts inside the files.
#pragma once

#include <string>

#include "facade/Host.h"

namespace Quenor_Base {

/// Host string -> file name in the platform's encoding (UTF-8). A null name raises
/// Host::NullReferenceError; an empty name, a name holding a NUL character or one that is not valid
/// UTF-16 (an unpaired surrogate) raises Host::ArgumentError, so nothing is ever written under a cut or
/// altered name.
std::string NativeFileName(const Host::String& name);

}  // namespace Quenor_Base
