// Facade classes of this topic; filled in by the issue that builds it.
#pragma once
