#pragma once

#include <cstdint>

namespace velmora::server {

class Database;

// Creates every table the server uses; safe to run on an existing database.
void createSchema(Database& db);

// Fills the reference data on first start (room types, tables, shop, news, mail templates, events,
// gift codes, scratch cards, jackpot) and keeps a tournament scheduled around `now`.
void seedData(Database& db, std::int64_t now);

}  // namespace velmora::server
