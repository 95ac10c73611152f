#pragma once

// Kept for the tests that include it by this name; the printer lives in support/Bytes.h.
#include "support/Bytes.h"
