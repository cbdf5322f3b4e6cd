#pragma once

// The platform's COM and automation headers, in the order they need.
#include <windows.h>
#include <ole2.h>
#include "com/win32/platform.h"
