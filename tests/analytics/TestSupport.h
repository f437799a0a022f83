#pragma once

#include "../support/AllocationCounter.h"
#include "../support/TempDir.h"

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace sb::test {} // namespace sb::test
