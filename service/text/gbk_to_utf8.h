#pragma once
// The program percent-encodes the bytes of its GBK (code page 936) texts; the page shows UTF-8.
// The conversion is the program's own code-page seam (the Windows table, on each target), so the
// page reads the bytes exactly as the program meant them.

#include "platform/codepage.h"

namespace miravue::player_service {

// Never fails: a byte sequence the table does not hold becomes U+FFFD, so whatever the user
// copied is still shown.
using platform::GbkToUtf8;

}  // namespace miravue::player_service
