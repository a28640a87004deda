// The ICQ protocol toolkit in one include: packet buffer and encodings,
// client packet builders, peer packets and their scrambling, error kinds and
// texts, text and value conversions, reference tables.
//
// Thread: see each header.
#pragma once

#include "icq/toolkit/Builders.h"
#include "icq/toolkit/Conversions.h"
#include "icq/toolkit/DcCrypt.h"
#include "icq/toolkit/ErrorTypes.h"
#include "icq/toolkit/ICQLang.h"
#include "icq/toolkit/PacketBuffer.h"
#include "icq/toolkit/PeerPackets.h"
#include "icq/toolkit/ProxyType.h"
#include "icq/toolkit/RefTables.h"
