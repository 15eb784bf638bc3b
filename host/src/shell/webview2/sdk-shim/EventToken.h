#pragma once
// WebView2.h includes "EventToken.h" as the Windows SDK spells it; mingw-w64 ships the same
// declaration as <eventtoken.h>, which a case-sensitive file system does not match.
#include <eventtoken.h>
