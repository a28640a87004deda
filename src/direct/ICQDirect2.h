// Direct connections: the manager (TicqDCM, TDirectControl), its sessions
// (TicqBaseDC, TicqDCnormal) and the peer table (PeerEntry). Other ICQ
// clients connect to this one; this system only accepts, it never dials.
//
// Thread: the main thread only.
#pragma once

#include "direct/DirectManager.h"
#include "direct/DirectSession.h"
#include "direct/PeerEntry.h"
