#pragma once

// The ODBC API headers. Windows' own declare their types with the
// platform's (DWORD, HWND...), which they expect to be declared first.
#ifdef _WIN32
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>
