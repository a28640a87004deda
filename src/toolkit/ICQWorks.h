// The ICQ protocol toolkit in one include: packet buffer and encodings,
// client packet builders, peer packets and their scrambling, error kinds and
// texts, text and value conversions, reference tables.
//
// Thread: see each header.
#pragma once

#include "toolkit/Builders.h"
#include "toolkit/Conversions.h"
#include "toolkit/DcCrypt.h"
#include "toolkit/ErrorTypes.h"
#include "toolkit/ICQLang.h"
#include "toolkit/PacketBuffer.h"
#include "toolkit/PeerPackets.h"
#include "toolkit/ProxyType.h"
#include "toolkit/RefTables.h"
