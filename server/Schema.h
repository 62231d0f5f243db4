#pragma once

#include "server/Content.h"

#include <cstdint>

namespace velmora::server {

class Database;

// Creates every table the server uses; safe to run on an existing database.
void createSchema(Database& db);

// Puts the content's shop, store packs, gift codes, mails for new players, news and events in
// the database, replacing what an earlier start put there; adds the development scratch cards
// and the jackpot with its past wins when they are missing, so that used cards and the jackpot's
// amount and history are kept.
void seedData(Database& db, const Content& content = defaultContent());

}  // namespace velmora::server
