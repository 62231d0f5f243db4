/*
 * Starts a real server in each test and speaks the game's protocol to it over TCP, from
 * registration to seats at a table. An account is first registered on a guest link, then logged in
 * with command 710 in the login zone, and a second link enters a game zone under the same name; a
 * zone refuses a name that skipped the account login. Replies are read in the order they arrive,
 * and their "d" bytes field by field, so values a test doesn't check must still be read to reach
 * the next one. The accounts live in the test's own server, while the password digest is shared by
 * all tests.
 */
#include "ServerFixture.h"
#include "TestClient.h"

#include "server/Crypto.h"

#include <gtest/gtest.h>

using namespace velmora::server;
using namespace velmora::server::testing;
using velmora::sfs2x::ByteArray;
using velmora::sfs2x::SFSObject;

namespace {

// The client sends the MD5 digest in place of the password, so the tests use this value for both
// registering and logging in.
const std::string kDigest = md5Hex("matkhau1");

// Registers `name` with the password digest above, on a fresh guest link.
void registerAccount(RunningServer& server, const std::string& name) {
  // The link is closed on return. A test that needs the account has to log in on a link of its
  // own.
  TestClient c(server.tcpPort());
  ASSERT_FALSE(c.guestLogin()->ContainsKey("ec"));
  c.extensionData("711", utfs({name, kDigest, kDigest, "device-1"}));
  auto err = c.nextError();
  ASSERT_TRUE(err);
  // Success comes back on the same command as errors: code 48 says the account was created.
  ASSERT_EQ(err->first, 48) << err->second;
}

// Only sends. The caller reads the outcome, "96" and what follows on success or an error with code
// 2, which lets one helper serve both kinds of test.
void sendLogin(TestClient& c, const std::string& name, const std::string& digest) {
  auto p = SFSObject::NewInstance();
  p->PutUtfString("1", name);
  p->PutUtfString("2", digest);
  p->PutUtfString("3", "android");
  p->PutUtfString("4", "1.0.12");
  c.extension("710", p);
}

TEST(GameServer, RegisterThenLoginSendsOwnDataZonesPaymentAndConfigInOrder) {
  RunningServer server;
  registerAccount(server, "player01");

  TestClient c(server.tcpPort());
  auto login = c.guestLogin();
  ASSERT_TRUE(login);
  EXPECT_EQ(login->GetUtfString("zn"), "Authen");
  sendLogin(c, "player01", kDigest);

  std::vector<std::string> order;
  velmora::sfs2x::SFSObjectPtr own, zones;
  // Collects the first four extension responses, those of controller 1, and passes over system
  // messages. The command is in "c" and its payload in "p".
  while (order.size() < 4) {
    auto m = c.next();
    ASSERT_TRUE(m) << "link ended after " << order.size() << " responses";
    if (m->controller != 1) continue;
    order.emplace_back(m->params->GetUtfString("c"));
    if (order.back() == "96") own = m->params->GetSFSObject("p");
    if (order.back() == "118") zones = m->params->GetSFSObject("p");
  }
  // The order is part of the contract. Other tests wait for "801" as the sign that the whole login
  // burst has arrived.
  EXPECT_EQ(order, (std::vector<std::string>{"96", "118", "778", "801"}));

  ASSERT_TRUE(own);
  ByteArray me(own->GetByteArray("d"));
  EXPECT_EQ(me.ReadUTF(), "player01");
  me.ReadUTF();
  EXPECT_EQ(me.ReadDouble(), Accounts::kStartSilver);

  // Every zone of the zone list points at this server.
  ByteArray z(zones->GetByteArray("d"));
  // The leading short is the byte length of the rest, so after reading it the two must agree.
  auto length = static_cast<std::size_t>(z.ReadShort());
  EXPECT_EQ(length, z.BytesAvailable());
  std::vector<std::string> names;
  // Each entry must be read completely: a field too few or too many would shift all the names
  // after it.
  while (z.BytesAvailable()) {
    z.ReadByte();
    names.push_back(z.ReadUTF());
    z.ReadUTF();
    EXPECT_EQ(z.ReadUTF(), "127.0.0.1");
    EXPECT_EQ(z.ReadInt(), server.tcpPort());
    z.ReadByte();
    z.ReadByte();
  }
  for (const char* zone : {"Authen", "NhaTranh", "SanDinhQuan", "SoLoXu", "SoLoQuan", "AutoTourQVX"})
    EXPECT_NE(std::find(names.begin(), names.end(), zone), names.end()) << zone;
}

// Password hashes and balances: nobody but the server's user reads them.
TEST(GameServer, TheDataFolderAndItsFilesArePrivate) {
  namespace fs = std::filesystem;
  // Kept in a variable because the test needs the data folder's path after the server has started.
  const auto settings = testSettings();
  RunningServer server(settings);
  // Makes the server write an account, so the files checked below hold real data.
  registerAccount(server, "player77");
  // All the bits for group and others. Masking with it must leave nothing, whatever the owner's
  // own rights are.
  const auto others = fs::perms::group_all | fs::perms::others_all;
  EXPECT_EQ(fs::status(settings.dataDir).permissions() & others, fs::perms::none);
  int files = 0;
  for (const auto& entry : fs::directory_iterator(settings.dataDir)) {
    if (!entry.is_regular_file()) continue;
    EXPECT_EQ(entry.status().permissions() & others, fs::perms::none) << entry.path();
    ++files;
  }
  EXPECT_GE(files, 3);  // the content, the database and its write-ahead log at least
}

TEST(GameServer, WrongPasswordsAreRefusedAndTheLinkStaysUsable) {
  RunningServer server;
  registerAccount(server, "player02");

  TestClient c(server.tcpPort());
  c.handshake();
  auto refused = c.login("Authen", "", "x");  // not the guest password
  ASSERT_TRUE(refused);
  EXPECT_TRUE(refused->ContainsKey("ec"));
  // The same link gets a second try: a refused zone login doesn't end the session.
  ASSERT_FALSE(c.login("Authen", "", "g")->ContainsKey("ec"));

  // A wrong digest, text that is no digest and an empty string all end in the same code 2.
  for (const std::string& digest : {md5Hex("wrong"), std::string("not-a-digest"), std::string()}) {
    sendLogin(c, "player02", digest);
    auto err = c.nextError();
    ASSERT_TRUE(err) << digest;
    EXPECT_EQ(err->first, 2);
    EXPECT_FALSE(err->second.empty());
  }
  // An unknown name gets the same code as a wrong password.
  sendLogin(c, "nobody99", kDigest);
  EXPECT_EQ(c.nextError()->first, 2);

  sendLogin(c, "player02", kDigest);
  // Must be the very next command, which shows that the refusals left nothing else behind on the
  // link.
  EXPECT_EQ(c.nextCommand(), "96");
}

TEST(GameServer, SecondLoginOfTheSameAccountPushesTheFirstOut) {
  RunningServer server;
  registerAccount(server, "player03");
  TestClient first(server.tcpPort());
  first.guestLogin();
  sendLogin(first, "player03", kDigest);
  // Waits for the end of the first login. Otherwise the two logins could overlap and it would be
  // open which one came second.
  ASSERT_TRUE(first.nextExtension("801"));

  TestClient second(server.tcpPort());
  second.guestLogin();
  sendLogin(second, "player03", kDigest);
  EXPECT_TRUE(second.nextExtension("96"));

  // The one pushed out is told twice before the link closes: an error with code 38, then the
  // system message 1005.
  auto err = first.nextError();
  ASSERT_TRUE(err);
  EXPECT_EQ(err->first, 38);
  auto bye = first.nextSystem(1005);
  ASSERT_TRUE(bye);
  // Reason 1 marks being pushed out. An idle client gets the same message with 0.
  EXPECT_EQ(bye->params->GetByte("dr"), 1);
  EXPECT_TRUE(first.closesWithin(std::chrono::milliseconds(2000)));

  // The new session holds the account.
  second.extension("777");
  EXPECT_TRUE(second.nextExtension("777"));
}

TEST(GameServer, MalformedPacketsCloseOnlyTheirOwnConnection) {
  RunningServer server;
  // Connected before the bad clients and used again at the end, to show that their packets didn't
  // disturb it.
  TestClient good(server.tcpPort());
  ASSERT_FALSE(good.guestLogin()->ContainsKey("ec"));

  // For the oversized length the server has to act on the declared size, because the announced
  // bytes never arrive.
  const std::vector<std::vector<std::uint8_t>> attacks = {
      {0x80, 0x00, 0x03, 'x', 'y', 'z'},                  // not an object
      {0x00, 0x00, 0x03, 0x12, 0x00, 0x00},               // no binary bit
      {0x80, 0x00, 0x03, 0x12, 0x00, 0x00},               // object without c/a/p
      {0x88, 0x7f, 0xff, 0xff, 0xff, 0x12},               // declared length over the limit
      {0xa0, 0x00, 0x04, 0x78, 0x9c, 0xde, 0xad},         // broken zlib
  };
  for (const auto& bytes : attacks) {
    TestClient bad(server.tcpPort());
    // The handshake comes first, so the close is caused by the packet and not by the session's
    // state.
    bad.handshake();
    bad.sendRaw(bytes);
    EXPECT_TRUE(bad.closesWithin(std::chrono::milliseconds(2000))) << int(bytes[0]);
  }
  // An extension request whose "d" is cut short is malformed too.
  {
    TestClient bad(server.tcpPort());
    bad.guestLogin();
    ByteArray cut;
    // Announces a string of 40 bytes with none behind it.
    cut.WriteShort(40);
    bad.extensionData("711", cut);
    EXPECT_TRUE(bad.closesWithin(std::chrono::milliseconds(2000)));
  }

  good.send(0, 29, SFSObject::NewInstance());
  EXPECT_TRUE(good.nextSystem(29));
}

TEST(GameServer, DefencesCloseSlowFloodingAndIdleClients) {
  auto settings = testSettings();
  // Limits short enough to be reached within the 2 s each check waits. The burst is 20 requests,
  // refilled at 20 a second.
  settings.handshakeTimeout = std::chrono::milliseconds(200);
  settings.idleTimeout = std::chrono::milliseconds(800);
  settings.requestRate = 20;
  settings.requestBurst = 20;
  RunningServer server(settings);

  // Sends nothing at all, so the 200 ms handshake limit applies and not the idle one.
  TestClient silent(server.tcpPort());
  EXPECT_TRUE(silent.closesWithin(std::chrono::milliseconds(2000)));

  TestClient idle(server.tcpPort());
  idle.guestLogin();
  auto bye = idle.nextSystem(1005);
  ASSERT_TRUE(bye);
  // The idle client is told why before the link closes.
  EXPECT_EQ(bye->params->GetByte("dr"), 0);
  EXPECT_TRUE(idle.closesWithin(std::chrono::milliseconds(2000)));

  TestClient flood(server.tcpPort());
  flood.guestLogin();
  // 200 requests in one go are ten times the burst, and the refill can't make up for that in the
  // time they take to arrive.
  for (int i = 0; i < 200; ++i) flood.send(0, 29, SFSObject::NewInstance());
  EXPECT_TRUE(flood.closesWithin(std::chrono::milliseconds(2000)));

  // A client that keeps to the rate is served throughout.
  TestClient steady(server.tcpPort());
  steady.guestLogin();
  // One request per 100 ms is at most 10 a second, half the rate allowed. The eight rounds last at
  // least 800 ms, as long as the idle timeout, so the requests must also count as activity.
  for (int i = 0; i < 8; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    steady.send(0, 29, SFSObject::NewInstance());
    ASSERT_TRUE(steady.nextSystem(29)) << i;
  }
}

// A player logged into the login zone, then into `zone` on a second link, as the client does.
std::unique_ptr<TestClient> enterZone(RunningServer& server, const std::string& name, const std::string& zone) {
  registerAccount(server, name);
  // This link stays open until the function returns, so the account is still logged in when the
  // second link enters the zone.
  TestClient auth(server.tcpPort());
  auth.guestLogin();
  sendLogin(auth, name, kDigest);
  // "801" ends the login burst, so the account login is complete before the zone is asked.
  EXPECT_TRUE(auth.nextExtension("801"));
  auto c = std::make_unique<TestClient>(server.tcpPort());
  c->handshake();
  auto login = c->login(zone, name, kDigest);
  EXPECT_TRUE(login && !login->ContainsKey("ec"));
  return c;
}

// A fresh server for each test, so names, seats and balances of one test don't reach the next.
struct GameZone : ::testing::Test {
  RunningServer server;

  std::unique_ptr<TestClient> enter(const std::string& name, const std::string& zone) {
    return enterZone(server, name, zone);
  }

  // The client's request to join a room, a table or the lobby it is in (which refreshes the list).
  static void askToJoin(TestClient& c, const std::string& room) {
    // Takes a lobby name such as "cho1" or a table name such as "g1b1". It doesn't wait, so the
    // caller reads the join or the list.
    auto p = SFSObject::NewInstance();
    p->PutBool("p", true);
    p->PutUtfString("1", room);
    p->PutBool("2", true);
    c.extension("7", p);
  }

  // As enter(), with the lobby's burst (join, room types, tables) already read.
  std::unique_ptr<TestClient> seated(const std::string& name, const std::string& zone) {
    auto c = enter(name, zone);
    // "30" is the last part of the burst. Reading up to it means that the next join message a test
    // sees is the one it asked for.
    EXPECT_TRUE(c->nextExtension("30"));
    return c;
  }
};

TEST_F(GameZone, ZoneLoginJoinsTheFirstLobbyWithRoomTypesAndTables) {
  auto c = enter("player04", "NhaTranhQuan");
  auto join = c->nextSystem(4);
  ASSERT_TRUE(join);
  EXPECT_EQ(join->params->GetSFSArray("r")->GetUtfString(1), "cho1");

  ByteArray types(c->nextExtension("k")->GetByteArray("d"));
  EXPECT_TRUE(types.ReadBool());  // a gold zone
  types.ReadByte();
  // Has the form g, a digit, b. With "3" appended it becomes a table's name, such as "g1b3".
  std::string prefix = types.ReadUTF();
  EXPECT_EQ(prefix[0], 'g');
  EXPECT_EQ(prefix[2], 'b');
  EXPECT_EQ(types.ReadUTF(), "cho1");

  ByteArray tables(c->nextExtension("30")->GetByteArray("d"));
  EXPECT_EQ(tables.ReadByte(), 12);
  EXPECT_GT(tables.ReadInt(), 0);

  // Joining a table: the room's name is the prefix and the number.
  askToJoin(*c, prefix + "3");
  auto table = c->nextSystem(4);
  ASSERT_TRUE(table);
  EXPECT_EQ(table->params->GetSFSArray("r")->GetUtfString(1), prefix + "3");
  EXPECT_TRUE(c->nextExtension("25"));
}

// Past the first lobby's capacity a zone login lands in the next lobby, with its own table list.
TEST(GameZoneCapacity, AFullFirstLobbySendsTheNextPlayerToTheNextLobby) {
  auto settings = testSettings();
  // One player fills a lobby, so each further login shows where the overflow goes.
  settings.lobbyCapacity = 1;
  RunningServer server(settings);
  const auto lobbyOf = [](TestClient& c) {
    auto join = c.nextSystem(4);
    EXPECT_TRUE(join && !join->params->ContainsKey("ec"));
    // An empty name if no join came, so the comparison fails with a message instead of a null
    // dereference.
    return join ? std::string(join->params->GetSFSArray("r")->GetUtfString(1)) : std::string();
  };
  // The clients stay in scope until the end, since each of them keeps its lobby full.
  auto first = enterZone(server, "player41", "NhaTranh");
  EXPECT_EQ(lobbyOf(*first), "cho1");
  auto second = enterZone(server, "player42", "NhaTranh");
  EXPECT_EQ(lobbyOf(*second), "cho2");
  EXPECT_TRUE(second->nextExtension("k"));
  EXPECT_TRUE(second->nextExtension("30"));

  // Every lobby full: the zone opens another rather than turn the player away, and a player
  // asking for a full lobby is sent to one of its type with room.
  auto third = enterZone(server, "player43", "NhaTranh");
  EXPECT_EQ(lobbyOf(*third), "cho3");
  auto fourth = enterZone(server, "player44", "NhaTranh");
  // cho1, cho2 and cho3 hold one player each, so a second lobby of the first type is opened.
  EXPECT_EQ(lobbyOf(*fourth), "cho1_2");
  EXPECT_TRUE(fourth->nextExtension("30"));
  GameZone::askToJoin(*third, "cho1");
  // cho1 is held by the first player and cho1_2 by the fourth, so a third lobby of that type is
  // needed. The move frees cho3.
  EXPECT_EQ(lobbyOf(*third), "cho1_3");
  EXPECT_TRUE(third->nextExtension("30"));
  GameZone::askToJoin(*fourth, "cho3");  // left by the third
  EXPECT_EQ(lobbyOf(*fourth), "cho3");
}

TEST_F(GameZone, TablePlayersSeeEachOtherAndTheirChat) {
  auto a = seated("player05", "NhaTranh");
  auto b = seated("player06", "NhaTranh");
  auto join = [](TestClient& c, const std::string& room) {
    askToJoin(c, room);
    return c.nextSystem(4);
  };
  auto ra = join(*a, "g1b1");
  ASSERT_TRUE(ra);
  ASSERT_TRUE(join(*b, "g1b1"));
  // Those already at the table are told when someone joins.
  ASSERT_TRUE(a->nextSystem(1000));
  // In the room array "r" the id is at index 0 and the name at index 1. The chat needs the id.
  const int roomId = ra->params->GetSFSArray("r")->GetInt(0);

  auto chat = SFSObject::NewInstance();
  chat->PutByte("t", 0);
  chat->PutInt("r", roomId);
  chat->PutInt("u", 0);
  chat->PutUtfString("m", "chào cả bàn");
  b->send(0, 7, chat);
  // The sender gets the message back as well, so both links are checked.
  for (auto* c : {a.get(), b.get()}) {
    auto m = c->nextSystem(7);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->params->GetUtfString("m"), "chào cả bàn");
  }

  // The lobby's table list shows the two seated players.
  auto other = enter("player07", "NhaTranh");
  ByteArray tables(other->nextExtension("30")->GetByteArray("d"));
  tables.ReadByte();
  tables.ReadInt();
  // Each table is a block preceded by its length. Cutting the block out lets its fields be read
  // without touching the next table.
  auto blockLength = tables.ReadShort();
  ByteArray first(tables.ReadBytes(static_cast<std::size_t>(blockLength)));
  EXPECT_EQ(first.ReadInt(), 2);
  first.ReadBool();
  first.ReadBool();
  first.ReadByte();
  first.ReadByte();
  EXPECT_EQ(first.ReadByte(), 1);

  // A dropped player leaves the table for the others.
  b.reset();
  // Closing the link counts as leaving, without any request from the player.
  EXPECT_TRUE(a->nextSystem(1002));
}

// Lobbies ask for the same list over and over; each answer still shows the tables as they are.
TEST_F(GameZone, ARefreshedTableListShowsTheSeatsTakenSinceTheLastOne) {
  auto watcher = seated("player08", "NhaTranh");
  auto player = seated("player09", "NhaTranh");
  // Gives the number seated at the first table, or -1 if no list came, which can't be mistaken for
  // an empty table.
  auto seatedAtFirstTable = [&] {
    askToJoin(*watcher, "cho1");
    auto list = watcher->nextExtension("30");
    if (!list) return -1;
    ByteArray tables(list->GetByteArray("d"));
    tables.ReadByte();
    tables.ReadInt();
    auto blockLength = tables.ReadShort();
    ByteArray first(tables.ReadBytes(static_cast<std::size_t>(blockLength)));
    return static_cast<int>(first.ReadInt());
  };
  EXPECT_EQ(seatedAtFirstTable(), 0);
  // The second request repeats the first with nothing changed. After that a reused answer would
  // show up as a wrong count once the seat is taken.
  EXPECT_EQ(seatedAtFirstTable(), 0);
  askToJoin(*player, "g1b1");
  // The two players use separate links, so the join must be confirmed before the list is asked for
  // again.
  ASSERT_TRUE(player->nextSystem(4));
  EXPECT_EQ(seatedAtFirstTable(), 1);
}

TEST_F(GameZone, PlayersAtATableInviteThoseInTheLobby) {
  auto host = seated("player09", "VuongPhu");
  auto guest = seated("player10", "VuongPhu");
  auto p = SFSObject::NewInstance();
  p->PutBool("p", true);
  p->PutUtfString("1", "g2b5");
  p->PutBool("2", true);
  host->extension("7", p);
  ASSERT_TRUE(host->nextSystem(4));

  // "27" asks for the players who can be invited and "28" brings them, one block with a length for
  // each.
  host->extension("27");
  ByteArray users(host->nextExtension("28")->GetByteArray("d"));
  ASSERT_GT(users.BytesAvailable(), 2u);
  ByteArray first(users.ReadBytes(static_cast<std::size_t>(users.ReadShort())));
  EXPECT_EQ(first.ReadUTF(), "player10");
  // These fields are read only to get to the id behind them. A change in the block's layout has to
  // be followed here.
  for (int i = 0; i < 2; ++i) first.ReadDouble();
  for (int i = 0; i < 2; ++i) first.ReadInt();
  first.ReadShort();
  for (int i = 0; i < 2; ++i) first.ReadInt();
  const std::int32_t sfsId = first.ReadInt();

  ByteArray invite;
  // The invitation goes by session id and not by name.
  invite.WriteInt(sfsId);
  host->extensionData("39", invite);
  ByteArray got(guest->nextExtension("40")->GetByteArray("d"));
  got.ReadUTF();
  got.ReadInt();
  EXPECT_GT(got.ReadDouble(), 0);
  got.ReadByte();
  got.ReadUTF();
  // The guest learns which table to join, and the last string tells who invited them.
  EXPECT_EQ(got.ReadUTF(), "g2b5");
  got.ReadUTF();
  EXPECT_EQ(got.ReadUTF(), "player09");
}

TEST_F(GameZone, ZoneLoginNeedsAPriorAccountLogin) {
  TestClient c(server.tcpPort());
  c.handshake();
  auto refused = c.login("NhaTranh", "ghost001", kDigest);
  ASSERT_TRUE(refused);
  // Refused although the digest is well formed, because no account login came first.
  EXPECT_EQ(refused->GetShort("ec"), 28);
  // The refusal leaves the link usable, and guests need no account login for the same zone.
  EXPECT_FALSE(c.login("NhaTranh", "", "g")->GetUtfStringArray("ep").empty());
}

TEST_F(GameZone, EconomyAnswersWithMessagesAndBalanceUpdates) {
  auto c = enter("player08", "Authen");
  c->extensionData("81", utfs({"TANTHU"}));
  // Success arrives on the error command too, here with a text that names the Xu received.
  auto ok = c->nextError();
  ASSERT_TRUE(ok);
  EXPECT_NE(ok->second.find("Xu"), std::string::npos);
  // The new balance follows the message.
  EXPECT_TRUE(c->nextExtension("95"));
  c->extensionData("81", utfs({"TANTHU"}));
  // A gift code works once per account. The second try is answered with a text and not with
  // silence.
  EXPECT_NE(c->nextError()->second.find("rồi"), std::string::npos);

  // Two integers follow the strings in the same buffer, so the order of these writes is the
  // request's layout.
  ByteArray card = utfs({"0000", "0000", "VIETTEL"});
  card.WriteInt(2);
  card.WriteInt(10000);
  c->extensionData("80", card);
  auto wrong = c->nextError();
  ASSERT_TRUE(wrong);
  EXPECT_EQ(wrong->first, 32);
  EXPECT_FALSE(wrong->second.empty());

  ByteArray page;
  page.WriteInt(1);
  c->extensionData("719", page);
  ByteArray mails(c->nextExtension("719")->GetByteArray("d"));
  // Two integers come before the first mail's text, and a new account must already have one to
  // read.
  mails.ReadInt();
  mails.ReadInt();
  EXPECT_FALSE(mails.ReadUTF().empty());
}

}  // namespace
